#include "ConsoleRun.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <sstream>

#include "ConsoleLoader.h"
#include "CheckRecord.h"
#include "ConsolePages.h"
#include "ConsoleSeries.h"
#include "EventPrinter.h"
#include "Format.h"
#include "FrameCycleBudget.h"
#include "GuardedMemory.h"
#include "GuestCpu.h"
#include "HostBridge.h"
#include "PlanDriver.h"
#include "ProfileReport.h"
#include "RunFailure.h"
#include "RunLines.h"
#include "RunOutput.h"
#include "RunPlan.h"
#include "SeriesCase.h"
#include "SimulatedHost.h"

namespace varnel::console {
namespace {

const uint32_t kStackBytes = 1u << 20;  // the stack a console host gives a plug-in's calls
const uint32_t kDllProcessAttach = 1;
const uint32_t kDllProcessDetach = 0;

// The run's lines go to out when shown; a run check's verdict is its only output, made from what
// the run tells its check record.
class ConsoleOutput : public host::RunOutput {
public:
    ConsoleOutput(std::ostream& out, host::CheckRecord* record, bool quiet)
        : out_(out), record_(record), quiet_(quiet) {}
    void Line(const std::string& line) override {
        if (record_ == nullptr && (!quiet_ || host::IsLedLine(line))) out_ << line << '\n';
    }
    [[noreturn]] void Failure(host::ExitStatus status, const std::string& message) override {
        throw RunFailure{status, message};
    }
    void Finding(const std::string& finding) override {
        if (record_ != nullptr) record_->AddFinding(finding);
    }
    void Info(const std::string& text) override {
        if (record_ != nullptr) record_->AddInfo(text);
    }
    void Figure(const std::string& name, uint64_t value) override {
        if (record_ != nullptr) record_->AddFigure(name, value);
    }
    void FailableCalls(uint32_t calls) override { failableCalls_ = calls; }
    uint32_t FailableCalls() const { return failableCalls_; }

private:
    std::ostream& out_;
    host::CheckRecord* record_;
    const bool quiet_;  // --quiet: the LED lines only
    uint32_t failableCalls_ = 0;
};

// The console's frame budget in instructions and the host's Sleep at the console's clock
// (FrameCycleBudget.h): each frame judged on its own, the same on every machine and run. frameSlept is
// the engine's count of what the frame's OnFrameMove and OnRender slept.
class InstructionFrameJudge : public host::FrameJudge {
public:
    explicit InstructionFrameJudge(const uint64_t& frameSlept) : frameSlept_(frameSlept) {}
    std::string JudgeFrame(uint32_t frame, uint64_t moveCost, uint64_t renderCost) override {
        return FrameBudgetFinding(frame, moveCost + renderCost, frameSlept_);
    }
    std::string AfterFrames() override { return ""; }

private:
    const uint64_t& frameSlept_;
};

// The console's side of a run: the module as the console host's loader loaded it, its code run on
// the emulated CPU, the host's objects behind the trap page (HostBridge.h), the cost of each
// operation in instructions.
class ConsoleEngine : public host::PluginEngine {
public:
    // record: the check record of a run check (its lines are not shown then), or null.
    ConsoleEngine(const ConsoleRunOptions& options, std::ostream& out, host::CheckRecord* record)
        : options_(options),
          output_(out, record, options.quiet),
          pages_(cpu_.Space(), "the pages of the plug-in's memory blocks"),
          bridge_(cpu_, heap_),
          record_(record) {
        cpu_.WatchBlocks(memory_, heap_);
    }

    void Go(const host::RunPlan& plan, ConsoleRunResult& result) {
        result_ = &result;
        // The plan's relocate step (the relocated check) takes the preferred base from the module,
        // as --relocate does: the console host's loader must then apply its base relocations.
        const bool relocated = plan.count > 0 && plan.steps[0].kind == host::PlanStepKind::Relocate;
        output_.Line("varnel-host: loading " + host::Quoted(Shown()) +
                     " as a console host's loader would, on an emulated Pentium III");
        if (!cpu_.Prepare(kStackBytes, HostBridge::kTrapCount, bridge_) || !pages_.Prepare() ||
            !bridge_.Prepare(options_.path)) {
            throw RunFailure{host::kExitSimulatorFailed, "no room for the emulated console's memory"};
        }
        const LoadedModule module =
            LoadConsoleModule(options_.path, cpu_.Space(), bridge_,
                              LoadOptions{options_.avoidPreferredBase || relocated, options_.shownAs});
        module_ = &module;
        if (options_.profile) cpu_.Profile(profile_);
        // Where a relocated module lies, which every failure of its run then names.
        std::string where;
        if (relocated) {
            output_.Info(host::RelocatedModule(module.base, module.preferredBase));
            where = " (" + host::RelocatedModule(module.base, module.preferredBase) + ")";
        }
        try {
            Run(plan, result);
        } catch (RunFailure& failure) {
            // The calls that led to where the run ended, then where the module lies.
            failure.message += cpu_.Calls().Describe(module.base, module.size) + where;
            // The block the run ended in ran only up to where it ended.
            profile_.Settle(cpu_.Instructions());
            KeepProfile(result);
            throw;
        }
        KeepProfile(result);
    }

private:
    void KeepProfile(ConsoleRunResult& result) const {
        if (!options_.profile) return;
        result.profile = profile_.Samples();
        result.imageBase = module_->base;
        result.imageSize = module_->size;
    }

    void Run(const host::RunPlan& plan, ConsoleRunResult& result) {
        cpu_.SetImage(module_->base, module_->size);
        try {
            Entry(kDllProcessAttach, "entry function (attach)", "loading the module (its entry function)");
        } catch (RunFailure& failure) {
            failure.message += InitialiserAtFault();
            throw;
        }
        ReportUnrunInitialisers();
        try {
            driver_.Run(plan);
        } catch (const RunFailure&) {
            result.failableCalls = output_.FailableCalls();
            throw;
        }
        result.failableCalls = output_.FailableCalls();
        if (!unloaded_)
            Entry(kDllProcessDetach, "entry function (detach)", "unloading the module (its entry function)");
    }

private:
    uint32_t FactoryByName() override { return module_->factoryByName; }
    uint32_t FactoryByOrdinal() override { return module_->factoryByOrdinal; }

    host::PluginCallResult CallFactory(uint32_t factory, const std::string& operation) override {
        return Call(factory, host::CallConvention::Cdecl, 0, {}, "LoaderPluginFactory", operation);
    }

    host::PluginCallResult CallSlot(uint32_t object, uint32_t slot, const std::vector<uint32_t>& arguments,
                                    const std::string& name, const std::string& operation) override {
        return Call(Operation(object, slot, operation), host::CallConvention::Thiscall, object, arguments, name,
                    operation);
    }

    uint64_t Returned() override { return ConsoleCycles(lastInstructions_, lastSlept_); }

    const std::string& Shown() const { return options_.shownAs.empty() ? options_.path : options_.shownAs; }

    uint32_t HostArgument(host::SimulatedHost* host) override {
        bridge_.SetHost(host);
        return bridge_.KernelHost();
    }
    uint32_t ArgsArgument() override { return bridge_.DllArgs(); }

    // The pages of a notification's data in the emulated memory, made once: the first readable and
    // writable, the second untouchable.
    uint32_t NotifyDataPage() override {
        const uint32_t kPage = host::kNotifyDataPageBytes;
        if (dataPages_ == 0) {
            dataPages_ = cpu_.Space().Map(0, 2 * kPage, "a notification's data");
            if (dataPages_ == 0) throw RunFailure{host::kExitSimulatorFailed, "no room for a notification's data"};
            cpu_.Space().SetAccess(dataPages_, kPage, kGuestRead | kGuestWrite);
        }
        std::memset(GuestSpace::Host(dataPages_), 0, kPage);
        return dataPages_;
    }

    std::unique_ptr<host::FrameJudge> NewFrameJudge() override {
        return std::make_unique<InstructionFrameJudge>(frameSlept_);
    }

    void JudgeThreads() override {
        throw RunFailure{host::kExitSimulatorFailed,
                         "the console engine starts no thread of the plug-in's: a console host gives it none"};
    }
    // A console host ends a plug-in as its loader does at the end of every run: the entry function
    // with DLL_PROCESS_DETACH; the module's memory stays, untouched, to the end.
    std::string Unload() override {
        Entry(kDllProcessDetach, "entry function (detach)", "unloading the module (its entry function)");
        unloaded_ = true;
        return "";
    }

    host::PluginCallResult Call(uint32_t function, host::CallConvention convention, uint32_t self,
                                const std::vector<uint32_t>& arguments, const std::string& costName,
                                const std::string& operation) {
        const uint64_t before = cpu_.Instructions();
        const uint64_t budget =
            options_.instructionBudget != 0 ? options_.instructionBudget : kConsoleCpuHertz * options_.timeoutSeconds;
        const CallLimits limits{budget, options_.timeoutSeconds};
        bridge_.BeginOperation(operation, options_.timeoutSeconds);
        try {
            const host::PluginCallResult result = cpu_.Call(function, convention, self, arguments, operation, limits);
            lastInstructions_ = cpu_.Instructions() - before;
            lastSlept_ = bridge_.SleptMilliseconds();
            if (costName == "OnFrameMove") frameSlept_ = lastSlept_;
            if (costName == "OnRender") frameSlept_ += lastSlept_;
            Count(costName, lastInstructions_);
            if (record_ != nullptr) record_->AddInstructions(operation, lastInstructions_);
            // A frame's operations are named by their frame ("OnRender (frame 2)"); its OnNotify
            // ends it.
            if (operation.rfind(costName + " (frame ", 0) == 0) {
                frameCost_ += lastInstructions_;
                if (costName == "OnNotify") {
                    result_->frames.name = "frame";
                    Add(result_->frames, frameCost_);
                    frameCost_ = 0;
                }
            }
            return result;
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

    // What the console saw of the static-init check's question: the module's static initialisers
    // that its entry function did not run as the module was loaded.
    void ReportUnrunInitialisers() {
        std::string unrun;
        size_t count = 0;
        for (uint32_t address : module_->staticInitialisers) {
            if (cpu_.Ran(address)) continue;
            unrun += (unrun.empty() ? "RVA " : ", RVA ") + host::Hex(address - module_->base, 0);
            ++count;
        }
        if (count == 0) return;
        output_.Info(std::to_string(count) + (count == 1 ? " static initialiser" : " static initialisers") + " (" +
                     unrun + ") did not run when the module was loaded: its global objects are not constructed");
    }

    // Where in the static initialisers a failure at load came: they run in the table's order, so
    // the last of them that began is the one running or the last one done.
    std::string InitialiserAtFault() const {
        uint32_t last = 0;
        for (uint32_t address : module_->staticInitialisers) {
            if (cpu_.Ran(address)) last = address;
        }
        if (last == 0) return "";
        return ", in or after the static initialiser at RVA " + host::Hex(last - module_->base, 0) +
               " (a global object's constructor)";
    }

    void Entry(uint32_t reason, const std::string& costName, const std::string& operation) {
        if (module_->entry == 0) return;
        driver_.BeginLoaderOperation(operation, costName);
        const host::PluginCallResult result =
            Call(module_->entry, host::CallConvention::Stdcall, 0, {module_->base, reason, 0}, costName, operation);
        driver_.JudgeCall(result, operation, "entry function", host::CallConvention::Stdcall);
        if (reason == kDllProcessAttach && result.value == 0) {
            throw RunFailure{host::kExitLoadFailed, host::Quoted(Shown()) +
                                                        ": the console host's loader would refuse the module: its "
                                                        "entry function failed (returned FALSE)"};
        }
    }

    // The function in the plug-in object's dispatch table at slot, read as the host's own call
    // would read it: a pointer the plug-in's memory does not hold is the plug-in's fault.
    uint32_t Operation(uint32_t object, uint32_t slot, const std::string& operation) {
        uint32_t table = 0;
        ReadPluginWord(object, "its object", operation, &table);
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

    const ConsoleRunOptions& options_;
    ConsoleOutput output_;
    GuestCpu cpu_;
    CallProfile profile_;
    // The operation that runs or ran last, which the driver names (PlanDriver.h).
    std::string operation_ = "loading the module (its entry function)";
    // One region for the host's blocks and the heap's: together they hold at most the console's memory.
    ConsolePages pages_;
    host::GuardedMemory memory_{pages_, output_, operation_};
    host::GuardedMemory heap_{pages_, output_, operation_, "HeapAlloc", "HeapFree"};
    HostBridge bridge_;
    host::CheckRecord* record_;
    host::PlanDriver driver_{*this, output_, memory_, heap_, operation_};
    const LoadedModule* module_ = nullptr;
    bool unloaded_ = false;
    uint32_t dataPages_ = 0;  // notify:N:bytes and notify:N:edge
    uint64_t lastInstructions_ = 0;
    uint64_t lastSlept_ = 0;  // what the last operation slept in the host's Sleep, in milliseconds
    uint64_t frameSlept_ = 0;  // what the frame's OnFrameMove and OnRender slept
    uint64_t frameCost_ = 0;  // the instructions of this frame's operations so far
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
        const std::string plan = host::NormalRunPlan(options.planPrefix, options.frames, options.colour);
        ConsoleEngine(options, out, nullptr).Go(ParsedPlan(plan), result);
    } catch (const RunFailure& failure) {
        result.status = failure.status;
        result.message = failure.message;
    }
    out.flush();
    return result;
}

ConsoleRunResult RunPlanOnConsole(const std::string& plan, const ConsoleRunOptions& options) {
    ConsoleRunResult result;
    std::ostringstream unused;
    try {
        ConsoleEngine(options, unused, nullptr).Go(ParsedPlan(plan), result);
    } catch (const RunFailure& failure) {
        result.status = failure.status;
        result.message = failure.message;
    }
    return result;
}

std::vector<std::string> CostLines(const ConsoleRunResult& result) {
    std::vector<std::string> lines;
    lines.push_back(
        "console cost: instructions the plug-in executed (host calls not counted), and the least time "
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

wire::CaseRecord RunCheckOnConsole(const checktable::CheckDefinition& check, const ConsoleRunOptions& options) {
    host::CheckRecord record;
    ConsoleRunResult result;
    if (!check.windowsOnly.empty()) {
        return record.Verdict(check, host::kExitSimulatorFailed,
                              "the console engine does not run this check: " + std::string(check.windowsOnly));
    }
    if (host::SeriesCase::IsSeries(check)) {
        wire::CaseRecord series = RunSeriesOnConsole(check, options);
        series.id = check.id;
        return series;
    }
    std::ostringstream unused;
    // A check with figures names where the instructions went as well.
    ConsoleRunOptions profiled = options;
    profiled.profile = check.figures;
    try {
        ConsoleEngine(profiled, unused, &record)
            .Go(ParsedPlan(host::PrefixedPlan(options.planPrefix, std::string(check.plan))), result);
    } catch (const RunFailure& failure) {
        result.status = failure.status;
        result.message = failure.message;
    }
    if (!result.profile.empty()) {
        const std::string costliest = ProfileReport(result.profile, result.imageBase, result.imageSize,
                                                    symbols::ModuleSymbols::Open(options.path, options.symbolsPath))
                                          .Costliest();
        if (!costliest.empty()) record.AddInfo("the costliest function: " + costliest);
    }
    return record.Verdict(check, result.status, result.message);
}

}  // namespace varnel::console
