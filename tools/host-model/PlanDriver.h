// The one driver of a run plan (RunPlan.h) for both engines: it carries out the plan's steps with
// the simulated hosts, binds and calls the factory, drives the object's operations through
// PluginOperations, judges what each call left of the caller's state (CallingConvention.h), audits
// the host calls and the factory's objects (HostCallAudit.h), judges the frames by the engine's
// frame budget, keeps the book of the guarded blocks (GuardedMemory.h), and shows the LED. What differs between the engines is behind PluginEngine: how
// plug-in code is reached (natively in the Windows worker, on the emulated CPU in the console
// engine), what the plug-in is handed, and how the module is unloaded. Pure code; tested natively
// with an engine of the test's own.
#ifndef VARNEL_HOST_MODEL_PLAN_DRIVER_H
#define VARNEL_HOST_MODEL_PLAN_DRIVER_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "CallingConvention.h"
#include "EventPrinter.h"
#include "GuardedMemory.h"
#include "PluginOperations.h"
#include "RunOutput.h"
#include "RunPlan.h"
#include "SimulatedHost.h"

namespace varnel::host {

// The size of a page of a notification's data (PluginEngine::NotifyDataPage).
const uint32_t kNotifyDataPageBytes = 4096;

// Judges the frames of one frames step by the engine's measure of a frame's cost (microseconds on
// the Windows engine, instructions on the console engine).
class FrameJudge {
public:
    virtual ~FrameJudge() = default;
    // One frame's OnFrameMove and OnRender costs: a finding in the check record's form, "F reason"
    // (which ends the frames: the verdict is in) or "W reason", or "" for a frame within budget.
    virtual std::string JudgeFrame(uint32_t frame, uint64_t moveCost, uint64_t renderCost) = 0;
    // After the step's last frame: "W reason" for frames slow as a rule, or "".
    virtual std::string AfterFrames() = 0;
};

// What an engine gives the driver. Every call comes from the driver, on the host's thread, one at
// a time; a plug-in's fault or hang inside a call ends the run through the engine's RunOutput.
class PluginEngine {
public:
    // The factory's addresses as the engine's loader binds them, by name and as ordinal 1 (0 for
    // none); asked once, the first time the plan needs the factory.
    virtual uint32_t FactoryByName() = 0;
    virtual uint32_t FactoryByOrdinal() = 0;
    // Begins the plug-in operation (operation names it in messages, name is the function's own:
    // "OnRender (frame 2)", "OnRender") and calls the function at address (the factory, cdecl and
    // without arguments) or at slot of object's dispatch table (thiscall), returning what the call
    // did. The operation lasts until Returned, after the driver judged the call.
    virtual PluginCallResult CallFactory(uint32_t factory, const std::string& operation) = 0;
    virtual PluginCallResult CallSlot(uint32_t object, uint32_t slot, const std::vector<uint32_t>& arguments,
                                      const std::string& name, const std::string& operation) = 0;
    // Ends the operation; its cost in the unit of the engine's frame judge.
    virtual uint64_t Returned() = 0;

    // What OnInitialize is handed: the host as the plug-in sees it (0 when host is null), and the
    // PluginDllArgs that name the module as loaded.
    virtual uint32_t HostArgument(SimulatedHost* host) = 0;
    virtual uint32_t ArgsArgument() = 0;
    // The first of two pages for a notification's data (RunPlan.h notify:N:bytes, notify:N:edge):
    // the first readable and writable, all zeros again on each call, the second one the plug-in
    // cannot touch. The driver points the data into the first.
    virtual uint32_t NotifyDataPage() = 0;
    // A new frame judge for one frames step of a plan that asks for the budget.
    virtual std::unique_ptr<FrameJudge> NewFrameJudge() = 0;

    // The plan's threads step: from here on, the threads the plug-in starts are judged.
    virtual void JudgeThreads() = 0;
    // The plan's unload step, after the driver checked the blocks: unloads the module. Returns why
    // it is still loaded ("FreeLibrary failed"), or "" once it is gone.
    virtual std::string Unload() = 0;

    // Around each host call the plug-in makes: as it begins (what follows is the host's time, not
    // the plug-in's), before it is audited and shown, and as it returns to the plug-in.
    virtual void HostCallBegins() {}
    virtual void OnHostCall(const HostEvent&) {}
    virtual void ReturnsToPlugin() {}

protected:
    ~PluginEngine() = default;
};

class PlanDriver : private PluginCaller, private HostEventSink {
public:
    // blocks hands out the host's blocks (AllocateMemory), heap the module's own (HeapAlloc);
    // operation is where the engine keeps the name of the operation that runs or ran last, which
    // the driver sets before each call and the engine's messages and arenas read. All are the
    // engine's, alive as long as the driver.
    PlanDriver(PluginEngine& engine, RunOutput& output, GuardedMemory& blocks, GuardedMemory& heap,
               std::string& operation);
    ~PlanDriver();
    PlanDriver(const PlanDriver&) = delete;
    PlanDriver& operator=(const PlanDriver&) = delete;

    // Carries out every step (a relocate step is the engine's, before it loads the module), then
    // checks the blocks still held and gives the figures of the memory and of the host calls that
    // could fail.
    void Run(const RunPlan& plan);

    // Judges what a call of the plug-in's code left: the stack balanced by its convention, the
    // callee-saved state as it was (a failure ends the run with status 12; a change that only
    // alters the host's arithmetic warns once per reason). Public for the engine's own calls (the
    // console engine's calls of the entry function).
    void JudgeCall(const PluginCallResult& result, const std::string& operation, const std::string& name,
                   CallConvention convention);

    // Begins an operation that the engine's loader runs itself, such as the entry function when the
    // module is unloaded: the host calls the plug-in makes in it are shown under heading ("entry
    // function (detach)") and named by operation in messages and findings.
    void BeginLoaderOperation(const std::string& operation, const std::string& heading);

private:
    void Step(const PlanStep& step);
    uint32_t Factory();
    void CallFactory();
    SimulatedHost& Host();
    void Initialize(bool anyResult);
    void Frames(uint32_t count);
    void ShowLed(bool colour);
    void Unload();
    uint32_t NotifyData(PlanNotifyData data);

    HRESULT CallOperation(uint32_t slot, const std::vector<uint32_t>& arguments, const std::string& name,
                          const std::string& operation) override;
    void OnHostCallBegins() override { engine_.HostCallBegins(); }
    void OnHostEvent(const HostEvent& event) override;
    void ReportAudit(bool failure, const std::string& reason);

    PluginEngine& engine_;
    RunOutput& output_;
    GuardedMemory& blocks_;
    GuardedMemory& heap_;
    EventPrinter printer_;
    PluginOperations operations_;
    std::string& operation_;
    std::string shownWarning_;  // the calling-convention warning shown last

    uint32_t factory_ = 0;
    uint32_t plugin_ = 0;
    std::vector<uint32_t> objects_;  // the factory's objects, while audited
    bool audited_ = false;
    std::vector<std::unique_ptr<SimulatedHost>> hosts_;  // all alive to the end: a plug-in may keep one
    SimulatedHost* host_ = nullptr;
    uint32_t hostOffer_ = 0;
    bool offerOs_ = true;
    bool offerConsole_ = true;
    bool nullHost_ = false;
    bool failing_ = false;  // fail:all or fail:N was in the plan
    uint32_t failOnly_ = 0;
    bool budgeted_ = false;
    uint64_t frameMove_ = 0;  // the last OnFrameMove's and OnRender's costs
    uint64_t frameRender_ = 0;
};

}  // namespace varnel::host

#endif  // VARNEL_HOST_MODEL_PLAN_DRIVER_H
