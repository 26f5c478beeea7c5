#include "ConsoleRun.h"

#include <cstring>
#include <memory>
#include <ostream>
#include <sstream>

#include "ConsoleLoader.h"
#include "CheckRecord.h"
#include "ConsolePages.h"
#include "EventPrinter.h"
#include "Format.h"
#include "FrameBudget.h"
#include "GuardedMemory.h"
#include "GuestCpu.h"
#include "HostBridge.h"
#include "HostCallAudit.h"
#include "PluginOperations.h"
#include "RunFailure.h"
#include "RunLines.h"
#include "RunOutput.h"
#include "RunPlan.h"
#include "SimulatedHost.h"

namespace varnel::console {
namespace {

const uint32_t kStackBytes = 1u << 20;  // the stack a console host gives a plug-in's calls
const uint32_t kDllProcessAttach = 1;
const uint32_t kDllProcessDetach = 0;

// The run's lines go to out when shown; a run check's verdict is its only output.
class ConsoleOutput : public host::RunOutput {
public:
    ConsoleOutput(std::ostream& out, bool shown, bool quiet) : out_(out), shown_(shown), quiet_(quiet) {}
    void Line(const std::string& line) override {
        if (shown_ && (!quiet_ || host::IsLedLine(line))) out_ << line << '\n';
    }
    [[noreturn]] void Failure(host::ExitStatus status, const std::string& message) override {
        throw RunFailure{status, message};
    }

private:
    std::ostream& out_;
    const bool shown_;
    const bool quiet_;  // --quiet: the LED lines only
};

// A host model's calls on their way to the event printer; once the plan asks for an audit, each
// is judged as the Windows worker judges it, into the check record.
class AuditingSink : public host::HostEventSink {
public:
    AuditingSink(host::EventPrinter& printer, const std::string& operation) : printer_(printer), operation_(operation) {}

    void Enable(host::CheckRecord* record) { record_ = record; }
    bool Enabled() const { return record_ != nullptr; }

    void OnHostEvent(const host::HostEvent& event) override {
        if (record_ != nullptr) {
            const host::AuditFinding finding = host::AuditHostCall(event);
            if (finding.level != host::AuditLevel::None) {
                Finding(finding.level == host::AuditLevel::Failure, finding.reason);
            }
        }
        printer_.OnHostEvent(event);
    }

    void Finding(bool failure, const std::string& reason) {
        if (record_ != nullptr) record_->AddFinding((failure ? "F " : "W ") + reason + " (in " + operation_ + ")");
    }

private:
    host::EventPrinter& printer_;
    const std::string& operation_;  // the operation that runs
    host::CheckRecord* record_ = nullptr;
};

class Run : public host::PluginCaller {
public:
    // record: the check record of a run check (its lines are not shown then), or null.
    Run(const ConsoleRunOptions& options, std::ostream& out, host::CheckRecord* record, bool judgeFrames)
        : options_(options),
          output_(out, record == nullptr, options.quiet),
          memoryPages_(cpu_.Space(), "the pages of a block from AllocateMemory"),
          heapPages_(cpu_.Space(), "the pages of a block from HeapAlloc"),
          bridge_(cpu_, heap_),
          record_(record),
          judgeFrames_(judgeFrames) {
        cpu_.WatchBlocks(memory_, heap_);
    }

    void Go(const host::RunPlan& plan, ConsoleRunResult& result) {
        result_ = &result;
        output_.Line("varnel-host: loading " + host::Quoted(options_.path) +
                     " as a console host's loader would, on an emulated Pentium III");
        if (!cpu_.Prepare(kStackBytes, HostBridge::kTrapCount, bridge_) || !bridge_.Prepare(options_.path)) {
            throw RunFailure{host::kExitSimulatorFailed, "no room for the emulated console's memory"};
        }
        const LoadedModule module =
            LoadConsoleModule(options_.path, cpu_.Space(), bridge_, LoadOptions{options_.avoidPreferredBase});
        module_ = &module;
        cpu_.SetImage(module.base, module.size);
        Entry(kDllProcessAttach, "entry function (attach)", "loading the module (its entry function)");
        for (uint32_t i = 0; i < plan.count; ++i) Step(plan.steps[i]);
        memory_.CheckHeldBlocks("when the module was unloaded");
        heap_.CheckHeldBlocks("when the module was unloaded");
        Entry(kDllProcessDetach, "entry function (detach)", "unloading the module (its entry function)");
        memory_.CheckHeldBlocks("at the end of the run");
        heap_.CheckHeldBlocks("at the end of the run");
        if (record_ != nullptr) {
            for (const std::string& figure : host::MemoryFigures(memory_, heap_)) record_->AddFigure(figure);
        }
    }

private:
    void Step(const host::PlanStep& step) {
        switch (step.kind) {
        case host::PlanStepKind::Host:
            offerOs_ = step.offerOs;
            offerConsole_ = step.offerConsole;
            nullHost_ = step.nullHost;
            break;
        case host::PlanStepKind::Factory: CallFactory(); break;
        case host::PlanStepKind::Initialize: Initialize(step.anyResult); break;
        case host::PlanStepKind::Frames:
            for (uint32_t frame = 1; frame <= step.count; ++frame) Frame(frame);
            break;
        case host::PlanStepKind::NotifyAll:
            for (uint32_t event = 0; event < host::kPluginEventCount; ++event) {
                operations_.Notify(static_cast<int32_t>(event));
            }
            operations_.Notify(host::kUnknownEvent);
            break;
        case host::PlanStepKind::Notify:
            if (step.data != host::PlanNotifyData::Null) {
                throw RunFailure{host::kExitSimulatorFailed,
                                 "the console engine hands a notification null data only: its host has no guard pages"};
            }
            operations_.Notify(step.event);
            break;
        case host::PlanStepKind::FailHost:
        case host::PlanStepKind::MemoryLimit:
            throw RunFailure{host::kExitSimulatorFailed,
                             "the console engine's host answers every call as a console does: it fails none on purpose"};
        case host::PlanStepKind::Audit: sink_.Enable(record_); break;
        case host::PlanStepKind::Unload:
            throw RunFailure{host::kExitSimulatorFailed,
                             "the console engine does not unload a module: a console host never unloads a plug-in"};
        case host::PlanStepKind::Relocate:
            throw RunFailure{host::kExitSimulatorFailed,
                             "the console engine keeps no preferred range taken: --relocate moves the module itself"};
        case host::PlanStepKind::Threads:
            throw RunFailure{host::kExitSimulatorFailed,
                             "the console engine starts no thread of the plug-in's: a console host gives it none"};
        case host::PlanStepKind::Budget:
            // The frames are judged against the console's frame in instructions (FrameBudget.h),
            // as a check with figures asks; the Windows worker's budget in time is its own.
            break;
        case host::PlanStepKind::Led: ShowLed(step.colour); break;
        }
    }

    // Binds the factory the first time it is needed.
    uint32_t Factory() {
        if (factory_ != 0) return factory_;
        const std::string problem = host::FactoryBindingProblem(module_->factoryByName, module_->factoryByOrdinal);
        if (!problem.empty()) throw RunFailure{host::kExitNoFactory, problem};
        output_.Line(host::kFactoryBound);
        factory_ = module_->factoryByOrdinal;
        return factory_;
    }

    void CallFactory() {
        const uint32_t factory = Factory();
        plugin_ = Call(factory, CallConvention::Cdecl, 0, {}, "LoaderPluginFactory", "LoaderPluginFactory");
        if (plugin_ == 0) throw RunFailure{host::kExitFactoryNull, "LoaderPluginFactory returned no plug-in object (null)"};
        if (sink_.Enabled()) {
            for (uint32_t object : objects_) {
                if (object == plugin_) sink_.Finding(true, "LoaderPluginFactory returned the same object twice");
            }
            objects_.push_back(plugin_);
        }
        output_.Line("LoaderPluginFactory() -> a plug-in object");
    }

    // The host of the plan's services: a new set of services makes a new host, and every host
    // stays alive to the end, as the Windows worker keeps them.
    host::SimulatedHost& Host() {
        const uint32_t offer = (offerOs_ ? 1u : 0u) | (offerConsole_ ? 2u : 0u);
        if (host_ == nullptr || hostOffer_ != offer) {
            hosts_.push_back(std::make_unique<host::SimulatedHost>(sink_, memory_, offerOs_, offerConsole_));
            host_ = hosts_.back().get();
            hostOffer_ = offer;
        }
        return *host_;
    }

    void Initialize(bool anyResult) {
        if (plugin_ == 0) {
            throw RunFailure{host::kExitSimulatorFailed, "the run plan drives a plug-in before calling the factory"};
        }
        bridge_.SetHost(nullHost_ ? nullptr : &Host());
        operations_.Initialize(bridge_.KernelHost(), bridge_.DllArgs(), anyResult);
    }

    void Frame(uint32_t frame) {
        const uint64_t before = cpu_.Instructions();
        frameDrawing_ = 0;
        operations_.Frame(frame, host_);
        result_->frames.name = "frame";
        Add(result_->frames, cpu_.Instructions() - before);
        if (judgeFrames_ && record_ != nullptr) {
            const std::string finding = FrameBudgetFinding(frame, frameDrawing_);
            if (!finding.empty()) record_->AddFinding(finding);
        }
    }

    void ShowLed(bool colour) {
        host::SmcRegisterFile none;
        const std::vector<std::string> lines = host::LedLines(host_ != nullptr ? host_->Smc() : none, colour);
        for (const std::string& line : lines) output_.Line(line);
        if (record_ != nullptr) record_->AddInfo(lines.back());
    }

private:
    uint32_t Call(uint32_t function, CallConvention convention, uint32_t self, const std::vector<uint32_t>& arguments,
                  const std::string& costName, const std::string& operation) {
        const uint64_t before = cpu_.Instructions();
        const uint64_t budget = options_.instructionBudget != 0 ? options_.instructionBudget
                                                                : kConsoleCpuHertz * options_.timeoutSeconds;
        const CallLimits limits{budget, options_.timeoutSeconds};
        try {
            operation_ = operation;
            const uint32_t value = cpu_.Call(function, convention, self, arguments, operation, limits);
            const uint64_t executed = cpu_.Instructions() - before;
            Count(costName, executed);
            if (record_ != nullptr) record_->AddInstructions(operation, executed);
            if (costName == "OnFrameMove" || costName == "OnRender") frameDrawing_ += executed;
            return value;
        } catch (const RunFailure&) {
            Count(costName + " (until it was stopped)", cpu_.Instructions() - before);
            throw;
        }
    }

    void Count(const std::string& name, uint64_t instructions) {
        for (OperationCost& cost : result_->costs) {
            if (cost.name == name) {
                Add(cost, instructions);
                return;
            }
        }
        result_->costs.push_back({name, 0, 0, 0});
        Add(result_->costs.back(), instructions);
    }

    static void Add(OperationCost& cost, uint64_t instructions) {
        ++cost.calls;
        cost.instructions += instructions;
        cost.longest = instructions > cost.longest ? instructions : cost.longest;
    }

    void Entry(uint32_t reason, const std::string& costName, const std::string& operation) {
        if (module_->entry == 0) return;
        const uint32_t succeeded =
            Call(module_->entry, CallConvention::Stdcall, 0, {module_->base, reason, 0}, costName, operation);
        if (reason == kDllProcessAttach && succeeded == 0) {
            throw RunFailure{host::kExitLoadFailed, host::Quoted(options_.path) +
                                                        ": the console host's loader would refuse the module: its "
                                                        "entry function failed (returned FALSE)"};
        }
    }

    // The function in the plug-in object's dispatch table at slot, read as the host's own call
    // would read it: a pointer the plug-in's memory does not hold is the plug-in's fault.
    uint32_t Operation(uint32_t slot, const std::string& operation) {
        uint32_t table = 0;
        ReadPluginWord(plugin_, "its object", operation, &table);
        uint32_t function = 0;
        ReadPluginWord(table + 4 * slot, "its object's dispatch table", operation, &function);
        return function;
    }

    void ReadPluginWord(uint32_t address, const std::string& what, const std::string& operation, uint32_t* value) {
        if (!cpu_.Space().Allows(address, 4, kGuestRead)) {
            throw RunFailure{host::kExitPluginFault, "the plug-in faulted in " + operation + ": the host read " + what +
                                                         " at " + host::Hex(address, 8) +
                                                         (address < kNullPageBytes ? " (a null pointer)" : "") +
                                                         ", outside the plug-in's memory"};
        }
        std::memcpy(value, GuestSpace::Host(address), sizeof *value);
    }

    HRESULT CallOperation(uint32_t slot, const std::vector<uint32_t>& arguments, const std::string& name,
                          const std::string& operation) override {
        operation_ = operation;
        return static_cast<HRESULT>(
            Call(Operation(slot, operation), CallConvention::Thiscall, plugin_, arguments, name, operation));
    }

    const ConsoleRunOptions& options_;
    ConsoleOutput output_;
    host::EventPrinter printer_{output_};
    host::PluginOperations operations_{*this, printer_, output_};
    std::string operation_ = "loading the module (its entry function)";
    AuditingSink sink_{printer_, operation_};
    GuestCpu cpu_;
    ConsolePages memoryPages_;
    ConsolePages heapPages_;
    host::GuardedMemory memory_{memoryPages_, output_, operation_};
    host::GuardedMemory heap_{heapPages_, output_, operation_, "HeapAlloc", "HeapFree"};
    HostBridge bridge_;
    host::CheckRecord* record_;
    const bool judgeFrames_;
    const LoadedModule* module_ = nullptr;
    uint32_t factory_ = 0;
    std::vector<uint32_t> objects_;  // the factory's objects, while audited
    std::vector<std::unique_ptr<host::SimulatedHost>> hosts_;
    host::SimulatedHost* host_ = nullptr;
    uint32_t hostOffer_ = 0;
    bool offerOs_ = true;
    bool offerConsole_ = true;
    bool nullHost_ = false;
    uint32_t plugin_ = 0;
    uint64_t frameDrawing_ = 0;  // the instructions of this frame's OnFrameMove and OnRender
    ConsoleRunResult* result_ = nullptr;
};

host::RunPlan ParsedPlan(const std::string& text) {
    host::RunPlan plan = {};
    if (!host::ParseRunPlan(text.c_str(), &plan)) {
        throw RunFailure{host::kExitSimulatorFailed, "the console engine made a run plan it cannot carry out"};
    }
    return plan;
}

}  // namespace

ConsoleRunResult RunOnConsole(const ConsoleRunOptions& options, std::ostream& out) {
    ConsoleRunResult result;
    try {
        const std::string plan = "factory;init;frames:" + std::to_string(options.frames) +
                                 (options.colour ? ";led:colour" : ";led");
        Run(options, out, nullptr, false).Go(ParsedPlan(plan), result);
    } catch (const RunFailure& failure) {
        result.status = failure.status;
        result.message = failure.message;
    }
    out.flush();
    return result;
}

std::vector<std::string> CostLines(const ConsoleRunResult& result) {
    std::vector<std::string> lines;
    lines.push_back("console cost: instructions the plug-in executed (host calls not counted), and the least time "
                    "they take at 733 MHz, one instruction per cycle");
    auto add = [&lines](const OperationCost& cost) {
        std::string line = "  " + cost.name + ": " + std::to_string(cost.instructions / (cost.calls ? cost.calls : 1)) +
                           " instructions, " + ConsoleTime(cost.instructions / (cost.calls ? cost.calls : 1));
        if (cost.calls > 1) {
            line += " (mean of " + std::to_string(cost.calls) + " calls; longest " + std::to_string(cost.longest) +
                    ", " + ConsoleTime(cost.longest) + ")";
        }
        lines.push_back(line);
    };
    for (const OperationCost& cost : result.costs) add(cost);
    if (result.frames.calls > 0) add(result.frames);
    return lines;
}

}  // namespace varnel::console

namespace varnel::console {

std::vector<std::string> RunCheckOnConsole(const checks::CheckDefinition& check, const ConsoleRunOptions& options) {
    host::CheckRecord record;
    ConsoleRunResult result;
    if (!check.windowsOnly.empty()) {
        return record.Verdict(check, host::kExitSimulatorFailed,
                              "the console engine does not run this check: " + std::string(check.windowsOnly));
    }
    std::ostringstream unused;
    try {
        Run(options, unused, &record, check.figures).Go(ParsedPlan(std::string(check.plan)), result);
    } catch (const RunFailure& failure) {
        result.status = failure.status;
        result.message = failure.message;
    }
    return record.Verdict(check, result.status, result.message);
}

}  // namespace varnel::console
