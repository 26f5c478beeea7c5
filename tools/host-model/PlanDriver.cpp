#include "PlanDriver.h"

#include "Format.h"
#include "HostCallAudit.h"
#include "RunLines.h"

namespace varnel::host {

namespace {

// The words a notification's data is shown with.
std::string NotifyDataShown(PlanNotifyData data) {
    switch (data) {
        case PlanNotifyData::Null: return "null";
        case PlanNotifyData::Bytes: return "64 bytes";
        case PlanNotifyData::Edge: return "1 byte before a page that cannot be touched";
    }
    return "null";
}

}  // namespace

// A notification's data: 64 readable bytes in the middle of the engine's page, or its last byte,
// just before the page that cannot be touched.
uint32_t PlanDriver::NotifyData(PlanNotifyData data) {
    switch (data) {
        case PlanNotifyData::Null: return 0;
        case PlanNotifyData::Bytes: return engine_.NotifyDataPage() + kNotifyDataPageBytes / 2;
        case PlanNotifyData::Edge: return engine_.NotifyDataPage() + kNotifyDataPageBytes - 1;
    }
    return 0;
}

PlanDriver::PlanDriver(PluginEngine& engine, RunOutput& output, GuardedMemory& blocks, GuardedMemory& heap,
                       std::string& operation)
    : engine_(engine),
      output_(output),
      blocks_(blocks),
      heap_(heap),
      printer_(output),
      operations_(*this, printer_, output),
      operation_(operation) {}

PlanDriver::~PlanDriver() = default;

void PlanDriver::Run(const RunPlan& plan) {
    for (uint32_t i = 0; i < plan.count; ++i) {
        Step(plan.steps[i]);
    }
    blocks_.CheckHeldBlocks("at the end of the run");
    heap_.CheckHeldBlocks("at the end of the run");
    for (const auto& [name, value] : MemoryFigures(blocks_, heap_)) {
        output_.Figure(name, value);
    }
    uint32_t failableCalls = 0;
    for (const std::unique_ptr<SimulatedHost>& host : hosts_) {
        failableCalls += host->FailableCalls();
    }
    output_.FailableCalls(failableCalls);
}

void PlanDriver::Step(const PlanStep& step) {
    switch (step.kind) {
        case PlanStepKind::Relocate: break;  // The engine's, before it loads the module.
        case PlanStepKind::Host:
            offerOs_ = step.offerOs;
            offerConsole_ = step.offerConsole;
            nullHost_ = step.nullHost;
            break;
        case PlanStepKind::Factory: CallFactory(); break;
        case PlanStepKind::Initialize: Initialize(step.anyResult); break;
        case PlanStepKind::Frames: Frames(step.count); break;
        case PlanStepKind::NotifyAll:
            for (uint32_t event = 0; event < kPluginEventCount; ++event) {
                operations_.Notify(static_cast<int32_t>(event));
            }
            operations_.Notify(kUnknownEvent);
            break;
        case PlanStepKind::Notify:
            operations_.Notify(step.event, NotifyData(step.data), NotifyDataShown(step.data));
            break;
        case PlanStepKind::FailHost:
            if (step.eachCall) {
                break;  // The series' own: this run counts the calls that can fail.
            }
            failing_ = true;
            failOnly_ = step.count;
            if (host_ != nullptr) {
                host_->FailCalls(failOnly_);
            }
            break;
        case PlanStepKind::MemoryLimit: blocks_.SetLimit(step.count); break;
        case PlanStepKind::Audit: audited_ = true; break;
        case PlanStepKind::Budget: budgeted_ = true; break;
        case PlanStepKind::Threads: engine_.JudgeThreads(); break;
        case PlanStepKind::Unload: Unload(); break;
        case PlanStepKind::Led: ShowLed(step.colour); break;
    }
}

void PlanDriver::JudgeCall(const PluginCallResult& result, const std::string& operation, const std::string& name,
                           CallConvention convention) {
    const std::string unbalanced = StackBalanceProblem(operation, name, result.stackDelta, convention);
    if (!unbalanced.empty()) {
        output_.Failure(kExitStackUnbalanced, unbalanced);
    }
    const ConventionFinding finding = JudgePreservedState(operation, result.before, result.after);
    if (finding.level == ConventionLevel::Failure) {
        output_.Failure(kExitStackUnbalanced, finding.reason + "; the plug-in's " + name + " does not keep " +
                                                  (convention == CallConvention::Stdcall
                                                       ? "the calling convention of its declaration (stdcall)"
                                                       : "the interface's calling convention"));
    }
    if (finding.level == ConventionLevel::Warning && finding.reason != shownWarning_) {
        shownWarning_ = finding.reason;
        output_.Finding("W " + finding.reason);
        output_.Line("varnel-host: warning: " + finding.reason);
    }
}

// Binds the factory the first time it is needed, so that a plan that only loads and unloads the
// module needs none.
uint32_t PlanDriver::Factory() {
    if (factory_ != 0) {
        return factory_;
    }
    const uint32_t byName = engine_.FactoryByName();
    const uint32_t byOrdinal = engine_.FactoryByOrdinal();
    const std::string problem = FactoryBindingProblem(byName, byOrdinal);
    if (!problem.empty()) {
        output_.Failure(kExitNoFactory, problem);
    }
    output_.Line(kFactoryBound);
    factory_ = byOrdinal;
    return factory_;
}

void PlanDriver::CallFactory() {
    const uint32_t factory = Factory();
    operation_ = "LoaderPluginFactory";
    const PluginCallResult result = engine_.CallFactory(factory, operation_);
    JudgeCall(result, operation_, "LoaderPluginFactory", CallConvention::Cdecl);
    engine_.Returned();
    plugin_ = result.value;
    if (plugin_ == 0) {
        output_.Failure(kExitFactoryNull, "LoaderPluginFactory returned no plug-in object (null)");
    }
    if (audited_) {
        for (uint32_t object : objects_) {
            if (object == plugin_) {
                ReportAudit(true, "LoaderPluginFactory returned the same object twice");
            }
        }
        objects_.push_back(plugin_);
    }
    output_.Line("LoaderPluginFactory() -> a plug-in object");
}

// The host of the plan's services: it keeps its SMC across OnInitialize calls, and a new set of
// services makes a new host.
SimulatedHost& PlanDriver::Host() {
    const uint32_t offer = (offerOs_ ? 1u : 0u) | (offerConsole_ ? 2u : 0u);
    if (host_ == nullptr || hostOffer_ != offer) {
        HostEventSink& sink = *this;
        hosts_.push_back(std::make_unique<SimulatedHost>(sink, blocks_, offerOs_, offerConsole_));
        host_ = hosts_.back().get();
        if (failing_) {
            host_->FailCalls(failOnly_);
        }
        hostOffer_ = offer;
    }
    return *host_;
}

void PlanDriver::Initialize(bool anyResult) {
    if (plugin_ == 0) {
        output_.Failure(kExitSimulatorFailed, "the run plan drives a plug-in before calling the factory");
    }
    SimulatedHost* host = nullHost_ ? nullptr : &Host();
    const HRESULT result = operations_.Initialize(engine_.HostArgument(host), engine_.ArgsArgument(), anyResult);
    if (failing_ && failOnly_ == 0) {
        // Whether the plug-in told its host that it could not start without the host's calls.
        output_.Info(result < 0 ? "OnInitialize reported the host's failures: " + ResultText(result)
                                : "OnInitialize returned " + ResultText(result) +
                                      " though every host call that can fail failed");
    }
}

HRESULT PlanDriver::CallOperation(uint32_t slot, const std::vector<uint32_t>& arguments, const std::string& name,
                                  const std::string& operation) {
    if (plugin_ == 0) {
        output_.Failure(kExitSimulatorFailed, "the run plan drives a plug-in before calling the factory");
    }
    operation_ = operation;
    const PluginCallResult result = engine_.CallSlot(plugin_, slot, arguments, name, operation);
    JudgeCall(result, operation, name, CallConvention::Thiscall);
    const uint64_t cost = engine_.Returned();
    if (slot == kSlotOnFrameMove) {
        frameMove_ = cost;
    } else if (slot == kSlotOnRender) {
        frameRender_ = cost;
    }
    return static_cast<HRESULT>(result.value);
}

void PlanDriver::Frames(uint32_t count) {
    std::unique_ptr<FrameJudge> judge = budgeted_ ? engine_.NewFrameJudge() : nullptr;
    for (uint32_t frame = 1; frame <= count; ++frame) {
        operations_.Frame(frame, host_);
        const std::string finding = judge != nullptr ? judge->JudgeFrame(frame, frameMove_, frameRender_) : "";
        if (finding.empty()) {
            continue;
        }
        output_.Finding(finding);
        if (finding[0] == 'F') {
            // The verdict is in: the rest of the frames would only make the check slow.
            output_.Skipped(3 * (count - frame));
            return;
        }
    }
    const std::string warning = judge != nullptr ? judge->AfterFrames() : "";
    if (!warning.empty()) {
        output_.Finding(warning);
    }
}

void PlanDriver::BeginLoaderOperation(const std::string& operation, const std::string& heading) {
    operation_ = operation;
    printer_.Begin("", heading, operation);
}

void PlanDriver::Unload() {
    blocks_.CheckHeldBlocks("when the module was unloaded");
    heap_.CheckHeldBlocks("when the module was unloaded");
    // The module's own heap blocks still held are not counted against it: its objects (the
    // factory's) are the module's for as long as it is loaded. A finding whether or not the plan
    // audits host calls: only a check reads it.
    const BlockLedger& blocks = blocks_.Blocks();
    if (blocks.HeldCount() > 0) {
        ReportAudit(false, std::to_string(blocks.HeldCount()) + " blocks from AllocateMemory (" +
                               std::to_string(blocks.HeldBytes()) + " bytes) still held when the module was unloaded");
    }
    const std::string stayed = engine_.Unload();
    if (!stayed.empty()) {
        if (audited_) {
            ReportAudit(true, stayed);
        }
        output_.Line("varnel-host: " + stayed);
    }
    plugin_ = 0;
}

void PlanDriver::ShowLed(bool colour) {
    SmcRegisterFile none;
    const std::vector<std::string> lines = LedLines(host_ != nullptr ? host_->Smc() : none, colour);
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        output_.Line(lines[i]);
    }
    output_.Info(lines.back());
    output_.Line(lines.back());
}

void PlanDriver::OnHostEvent(const HostEvent& event) {
    engine_.OnHostCall(event);
    if (audited_) {
        const AuditFinding finding = AuditHostCall(event);
        if (finding.level != AuditLevel::None) {
            ReportAudit(finding.level == AuditLevel::Failure, finding.reason);
        }
    }
    printer_.OnHostEvent(event);
    engine_.ReturnsToPlugin();
}

void PlanDriver::ReportAudit(bool failure, const std::string& reason) {
    output_.Finding((failure ? "F " : "W ") + reason + " (in " + operation_ + ")");
}

}  // namespace varnel::host
