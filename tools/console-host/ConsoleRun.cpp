#include "ConsoleRun.h"

#include <cstring>
#include <memory>
#include <ostream>

#include "ConsoleLoader.h"
#include "ConsoleMemory.h"
#include "EventPrinter.h"
#include "Format.h"
#include "GuestCpu.h"
#include "HostBridge.h"
#include "PluginOperations.h"
#include "RunFailure.h"
#include "RunLines.h"
#include "RunOutput.h"
#include "SimulatedHost.h"

namespace varnel::console {
namespace {

const uint32_t kStackBytes = 1u << 20;  // the stack a console host gives a plug-in's calls
const uint32_t kHeapBytes = 4u << 20;
const uint32_t kDllProcessAttach = 1;
const uint32_t kDllProcessDetach = 0;

class ConsoleOutput : public host::RunOutput {
public:
    ConsoleOutput(std::ostream& out, bool quiet) : out_(out), quiet_(quiet) {}
    void Line(const std::string& line) override {
        if (!quiet_ || host::IsLedLine(line)) out_ << line << '\n';
    }
    [[noreturn]] void Failure(host::ExitStatus status, const std::string& message) override {
        throw RunFailure{status, message};
    }

private:
    std::ostream& out_;
    bool quiet_;
};

class Run : public host::PluginCaller {
public:
    Run(const ConsoleRunOptions& options, std::ostream& out)
        : options_(options), output_(out, options.quiet), memory_(cpu_.Space()), bridge_(cpu_, memory_) {}

    void Go(ConsoleRunResult& result) {
        result_ = &result;
        output_.Line("varnel-host: loading " + host::Quoted(options_.path) +
                     " as a console host's loader would, on an emulated Pentium III");
        if (!cpu_.Prepare(kStackBytes, HostBridge::kTrapCount, bridge_) || !memory_.Prepare(kHeapBytes) ||
            !bridge_.Prepare(options_.path)) {
            throw RunFailure{host::kExitSimulatorFailed, "no room for the emulated console's memory"};
        }
        const LoadedModule module =
            LoadConsoleModule(options_.path, cpu_.Space(), bridge_, LoadOptions{options_.avoidPreferredBase});
        cpu_.SetImage(module.base, module.size);
        Entry(module, kDllProcessAttach, "entry function (attach)", "loading the module (its entry function)");

        const std::string problem = host::FactoryBindingProblem(module.factoryByName, module.factoryByOrdinal);
        if (!problem.empty()) throw RunFailure{host::kExitNoFactory, problem};
        output_.Line(host::kFactoryBound);
        plugin_ = Call(module.factoryByName, CallConvention::Cdecl, 0, {}, "LoaderPluginFactory", "LoaderPluginFactory");
        if (plugin_ == 0) throw RunFailure{host::kExitFactoryNull, "LoaderPluginFactory returned no plug-in object (null)"};
        output_.Line("LoaderPluginFactory() -> a plug-in object");

        host_ = std::make_unique<host::SimulatedHost>(printer_, memory_, true, true);
        bridge_.SetHost(host_.get());
        operations_.Initialize(bridge_.KernelHost(), bridge_.DllArgs(), false);
        for (uint32_t frame = 1; frame <= options_.frames; ++frame) {
            const uint64_t before = cpu_.Instructions();
            operations_.Frame(frame, host_.get());
            result_->frames.name = "frame";
            Add(result_->frames, cpu_.Instructions() - before);
        }
        Entry(module, kDllProcessDetach, "entry function (detach)", "unloading the module (its entry function)");
        for (const std::string& line : host::LedLines(host_->Smc(), options_.colour)) output_.Line(line);
    }

private:
    uint32_t Call(uint32_t function, CallConvention convention, uint32_t self, const std::vector<uint32_t>& arguments,
                  const std::string& costName, const std::string& operation) {
        const uint64_t before = cpu_.Instructions();
        const uint64_t budget = options_.instructionBudget != 0 ? options_.instructionBudget
                                                                : kConsoleCpuHertz * options_.timeoutSeconds;
        const CallLimits limits{budget, options_.timeoutSeconds};
        try {
            const uint32_t value = cpu_.Call(function, convention, self, arguments, operation, limits);
            Count(costName, cpu_.Instructions() - before);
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

    void Entry(const LoadedModule& module, uint32_t reason, const std::string& costName, const std::string& operation) {
        if (module.entry == 0) return;
        const uint32_t succeeded =
            Call(module.entry, CallConvention::Stdcall, 0, {module.base, reason, 0}, costName, operation);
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
        return static_cast<HRESULT>(
            Call(Operation(slot, operation), CallConvention::Thiscall, plugin_, arguments, name, operation));
    }

    const ConsoleRunOptions& options_;
    ConsoleOutput output_;
    host::EventPrinter printer_{output_};
    host::PluginOperations operations_{*this, printer_, output_};
    GuestCpu cpu_;
    ConsoleMemory memory_;
    HostBridge bridge_;
    std::unique_ptr<host::SimulatedHost> host_;
    uint32_t plugin_ = 0;
    ConsoleRunResult* result_ = nullptr;
};

}  // namespace

ConsoleRunResult RunOnConsole(const ConsoleRunOptions& options, std::ostream& out) {
    ConsoleRunResult result;
    try {
        Run(options, out).Go(result);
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
