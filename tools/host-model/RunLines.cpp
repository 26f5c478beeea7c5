#include "RunLines.h"

#include "Format.h"
#include "LedDisplay.h"
#include "SmcLed.h"

namespace varnel::host {

std::string NotifyCall(int32_t event, const std::string& data) {
    std::string call = "OnNotify(";
    if (event >= 0 && static_cast<uint32_t>(event) < kPluginEventCount) {
        call += kPluginEventNames[event];
    } else {
        call += "unknown event " + std::to_string(event);
    }
    return call + ", " + data + ")";
}

int32_t FrameEvent(uint32_t frame) { return static_cast<int32_t>(frame % kPluginEventCount); }

std::string FramePrefix(uint32_t frame) { return "frame " + std::to_string(frame) + ": "; }

std::string FrameOperation(const std::string& name, uint32_t frame) {
    return name + " (frame " + std::to_string(frame) + ")";
}

std::string FactoryBindingProblem(uint32_t byName, uint32_t byOrdinal) {
    if (byName == 0 && byOrdinal == 0) return "the module exports no LoaderPluginFactory";
    if (byName == 0) return "the module exports ordinal 1 but no LoaderPluginFactory by name";
    if (byOrdinal == 0) return "the module exports LoaderPluginFactory but not as ordinal 1";
    if (byName != byOrdinal) return "ordinal 1 of the module is not LoaderPluginFactory";
    return "";
}

namespace {

// Every LED line begins so, and no other line of a run does.
const char kLedLinePrefix[] = "LED ";
const char kLedVerdictPrefix[] = "LED: ";

}  // namespace

bool IsLedLine(const std::string& line) {
    return line.rfind(kLedLinePrefix, 0) == 0 || line.rfind(kLedVerdictPrefix, 0) == 0;
}

std::vector<std::string> LedLines(const SmcRegisterFile& smc, bool colour) {
    std::vector<std::string> lines;
    LedView view = DescribeLed(smc.Read(kSmcLedStatesRegister), smc.Read(kSmcLedModeRegister));
    lines.push_back(std::string(kLedLinePrefix) + "mode register 0x07: " + Hex(smc.Read(kSmcLedModeRegister), 2) +
                    (smc.WasWritten(kSmcLedModeRegister) ? "" : " (never written)") +
                    ", states register 0x08: " + Hex(smc.Read(kSmcLedStatesRegister), 2) +
                    (smc.WasWritten(kSmcLedStatesRegister) ? "" : " (never written)"));
    if (view.custom) {
        std::string line = std::string(kLedLinePrefix) + "phases:";
        for (LedColour phase : view.phases) {
            line += ' ';
            if (colour) {
                static const char* const kBlocks[] = {"\x1b[100m", "\x1b[42m", "\x1b[41m", "\x1b[48;5;208m"};
                line += std::string(kBlocks[static_cast<int>(phase)]) + "    \x1b[0m ";
            }
            line += LedColourName(phase);
        }
        lines.push_back(line);
    }
    lines.push_back(kLedVerdictPrefix + view.verdict + (view.custom ? "" : ", the SMC's own colour"));
    return lines;
}

std::string RelocatedModule(uint32_t base, uint32_t preferredBase) {
    return "the module was loaded at " + Hex(base, 8) + " instead of its preferred base " + Hex(preferredBase, 8);
}

}  // namespace varnel::host
