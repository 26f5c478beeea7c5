// The run plan: what a worker does with a plug-in, in order. Each way of driving a plug-in (the
// normal run, or a case of a conformance check) is a short text of steps separated by ';', which
// the supervisor parses and hands to the worker as a record (PlanRecordOf):
//
//   relocate         (first step only) keeps the module's preferred range of addresses taken
//                    while it loads, so that the loader must move it
//   host:os+console | host:os | host:console | host:none | host:null
//                    the host that later OnInitialize steps pass (default os+console); null passes
//                    no host at all
//   factory          calls LoaderPluginFactory; later steps drive the object it returned
//   init             OnInitialize(host, args); a failure code ends the run (status 8)
//   init:any         the same, but a failure code is shown and the plan goes on
//   frames:N         N frames of OnFrameMove, OnRender and one OnNotify each
//   notify:all       OnNotify with every named event and an unknown one, data null
//   notify:N         OnNotify with event N (a 32-bit number), data null
//   notify:N:bytes   the same with data pointing at 64 readable bytes (zeros)
//   notify:N:edge    the same with data pointing at the last byte before a page that cannot be
//                    touched: a plug-in that reads past what it was given faults
//   fail:all | fail:N   the host answers a failure from here on: to every call that can fail
//                    (console prints, memory, the SMBus and SMC calls), or only to the Nth of them
//                    (counted from 1 across the run)
//   fail:each        nothing for the worker: the supervisor runs the rest of the plan once, then
//                    once per call that can fail with fail:N (os-error-each)
//   memory:N         the host gives the plug-in at most N bytes of blocks at once (0: none)
//   audit            from here on, judges every host call's arguments and the factory's objects
//                    and reports findings (HostCallAudit.h), as a conformance check wants
//   threads          from here on, judges the threads the plug-in starts (PluginThreads.h): a host
//                    call from one fails, one still running after an operation returned warns
//   budget           from here on, judges each frame's OnFrameMove and OnRender against the
//                    console's frame (FrameBudget.h) and reports findings; frames that fail it end
//                    the frames early
//   unload           FreeLibrary of the module, then checks that it is gone
//   led | led:colour shows the SMC's LED registers, the phases (drawn in colour with :colour)
//                    and the verdict
//
// Pure code; tested natively.
#ifndef VARNEL_HOST_MODEL_RUN_PLAN_H
#define VARNEL_HOST_MODEL_RUN_PLAN_H

#include <stdint.h>

#include <string>

#include "WireRecord.h"

namespace varnel::host {

enum class PlanNotifyData : uint8_t { Null, Bytes, Edge };

enum class PlanStepKind {
    Relocate,
    Host,
    Factory,
    Initialize,
    Frames,
    NotifyAll,
    Notify,
    FailHost,
    MemoryLimit,
    Audit,
    Threads,
    Budget,
    Unload,
    Led
};

struct PlanStep {
    PlanStepKind kind;
    uint32_t count;  // Frames: the number of frames. FailHost: the call that fails, 0 for all.
        // MemoryLimit: the bytes.
    int32_t event;  // Notify: the event.
    bool offerOs;  // Host: the services offered.
    bool offerConsole;
    bool nullHost;  // Host: pass no host at all.
    bool colour;  // Led: draw the phases in colour.
    bool anyResult;  // Initialize: a failure code does not end the run.
    bool eachCall;  // FailHost: fail:each, which fails nothing itself.
    PlanNotifyData data;  // Notify: what the data pointer points at.
};

// The notifications of "notify:all": every named event and one unknown.
const uint32_t kPlanNotifyAllEvents = 7;

struct RunPlan {
    static constexpr uint32_t kMaxSteps = 64;  // a fuzzer's plan is longest
    static constexpr uint32_t kMaxFrames = 100000;
    PlanStep steps[kMaxSteps];
    uint32_t count;
};

// Parses the text; false for an unknown step, a bad number, too many steps, or relocate other than
// first.
bool ParseRunPlan(const char* text, RunPlan* plan);

// The plan as the supervisor hands it to its worker (tools/wire), and back: false for a record
// that is no plan ParseRunPlan could have made (a kind or value out of range, too many steps,
// relocate other than first).
wire::PlanRecord PlanRecordOf(const RunPlan& plan);
bool PlanFromRecord(const wire::PlanRecord& record, RunPlan* plan);

// A plan with steps put before it (--memory-limit's "memory:N;"), after its relocate step when it
// has one, which must stay first.
std::string PrefixedPlan(const std::string& prefix, const std::string& plan);

// The step "memory:N;" that --memory-limit puts before every plan.
std::string MemoryLimitStep(uint32_t bytes);

// The plan of a normal run (`varnel-host PLUGIN.dll`, on either engine): prefix (--memory-limit's
// step, or empty), the factory, OnInitialize, the frames, the LED (drawn in colour or not) and
// unloading, as a host unloads its plug-ins when it ends.
std::string NormalRunPlan(const std::string& prefix, uint32_t frames, bool colour);

// How many plug-in operations the worker begins and ends when it carries out the whole plan:
// loading the module, then each factory call, OnInitialize, frame operation, notification and
// unloading. The supervisor believes a worker that says it is done only when it reported as
// many ends.
uint32_t PlannedOperations(const RunPlan& plan);

}  // namespace varnel::host

#endif  // VARNEL_HOST_MODEL_RUN_PLAN_H
