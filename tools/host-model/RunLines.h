// The words of a run that both engines show alike: the operations' calls and names, the frames,
// the factory's binding, and the LED at the end. Pure code.
#ifndef VARNEL_HOST_MODEL_RUN_LINES_H
#define VARNEL_HOST_MODEL_RUN_LINES_H

#include <stdint.h>

#include <string>
#include <vector>

#include "RunPlan.h"
#include "SimulatedHost.h"

namespace varnel::host {

// The simulated time each frame moves the host's clock on.
const uint32_t kFrameMilliseconds = 16;
// An event that no host names (yet).
const int32_t kUnknownEvent = 0x7FFFFFFF;
// The events a host names, by number.
inline constexpr const char* kPluginEventNames[] = {"PluginEventNone",           "PluginEventTitleLaunch",
                                                    "PluginEventTitleExit",      "PluginEventSystemUiShown",
                                                    "PluginEventSystemUiHidden", "PluginEventShutdown"};
inline constexpr uint32_t kPluginEventCount = sizeof(kPluginEventNames) / sizeof(kPluginEventNames[0]);
static_assert(kPluginEventCount + 1 == kPlanNotifyAllEvents, "notify:all is every named event and an unknown one");

// "OnNotify(PluginEventTitleLaunch, null)", "OnNotify(unknown event 2147483647, null)".
std::string NotifyCall(int32_t event, const std::string& data = "null");
// The event the host sends in a frame: one per frame, going round the named events.
int32_t FrameEvent(uint32_t frame);
// "frame 2: ", the prefix of a frame's lines; "OnRender (frame 2)", an operation in a frame.
std::string FramePrefix(uint32_t frame);
std::string FrameOperation(const std::string& name, uint32_t frame);

// "the module was loaded at 0x01280000 instead of its preferred base 0x63C00000": the INFO of a
// relocated run, which each of its failure messages ends with too, in parentheses.
std::string RelocatedModule(uint32_t base, uint32_t preferredBase);

// Why the factory cannot be bound from what the module exports (0 for no export), or "" when
// ordinal 1 and the name give the same function.
std::string FactoryBindingProblem(uint32_t byName, uint32_t byOrdinal);
const char kFactoryBound[] = "varnel-host: LoaderPluginFactory bound as ordinal 1 and by name";

// The LED lines at the end of a run: the registers, the phases (coloured blocks when colour is
// set) while the SMC shows them, and the verdict, "LED: steady green", always last.
std::vector<std::string> LedLines(const SmcRegisterFile& smc, bool colour);
// Whether a line of a run is one of the LED lines: what --quiet keeps of a run besides its errors.
bool IsLedLine(const std::string& line);

}  // namespace varnel::host

#endif  // VARNEL_HOST_MODEL_RUN_LINES_H
