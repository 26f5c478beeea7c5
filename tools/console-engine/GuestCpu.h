// The console's CPU: a Pentium III model of the Unicorn emulator, running one plug-in operation
// at a time on the guest stack. It counts the instructions each operation executes and judges
// each one by the console's CPU rule, a translated block at a time (ExecutedBlocks.h), stops an
// operation past its instruction budget or its time, and turns every fault into a RunFailure naming the operation and the address (and
// the memory block it touched, as the Windows worker names it).
//
// The host's functions are entries of a trap page that the guest may read but not execute: a call
// into it stops the emulator, the TrapHandler runs the host's code natively, and the call returns
// to the plug-in with the callee having removed its arguments (thiscall and stdcall). A call made
// by the host returns to a return trap; what it left of the stack and of the state every calling
// convention preserves goes back to the caller to judge (CallingConvention.h).
#ifndef VARNEL_CONSOLE_ENGINE_GUEST_CPU_H
#define VARNEL_CONSOLE_ENGINE_GUEST_CPU_H

#include <stdint.h>

#include <string>
#include <vector>

#include <unicorn/unicorn.h>

#include "CallingConvention.h"
#include "ExecutedBlocks.h"
#include "CallStack.h"
#include "ExecutedCode.h"
#include "GuardedMemory.h"
#include "GuestSpace.h"
#include "PlanDriver.h"

namespace varnel::console {

// The console's CPU clock, at one instruction per cycle: the least time an instruction count takes.
const uint64_t kConsoleCpuHertz = 733000000;

// The least time the console's CPU takes for a number of instructions: "2.7 ns", "1.36 us",
// "12.50 ms", "10.00 s".
std::string ConsoleTime(uint64_t instructions);

// The answer of the host to one call through the trap page.
struct TrapAnswer {
    uint32_t value = 0;  // EAX
    uint32_t argumentBytes = 0;  // what the callee removes from the stack after the return address
};

class GuestCpu;
class CallProfile;

class TrapHandler {
public:
    virtual TrapAnswer OnTrap(uint32_t trap, GuestCpu& cpu) = 0;

protected:
    ~TrapHandler() = default;
};

struct CallLimits {
    uint64_t instructions = 0;  // the budget of the operation
    uint32_t seconds = 0;  // the time it may take here (--timeout)
};

class GuestCpu {
public:
    GuestCpu();
    GuestCpu(const GuestCpu&) = delete;
    GuestCpu& operator=(const GuestCpu&) = delete;

    GuestSpace& Space() { return space_; }
    // Whether the plug-in's code at address has run in this console.
    bool Ran(uint32_t address) const { return code_.Ran(address); }

    // Sets up the stack and the trap page, whose calls the handler answers.
    bool Prepare(uint32_t stackBytes, uint32_t trapCount, TrapHandler& handler);
    // The image's range, for RVAs in messages.
    void SetImage(uint32_t base, uint32_t size) {
        imageBase_ = base;
        imageSize_ = size;
    }
    uint32_t TrapAddress(uint32_t trap) const { return trapBase_ + trap * kTrapStride; }
    // The arenas of the host's blocks and of the module heap's, whose block a memory fault near
    // one names; the caller owns them and keeps them alive as long as the CPU runs.
    void WatchBlocks(const host::GuardedMemory& memory, const host::GuardedMemory& heap) {
        memory_ = &memory;
        heap_ = &heap;
    }

    // Calls function with the caller's state of a host (EBX, ESI, EDI, EBP, the x87 control word,
    // MXCSR, the direction flag clear) and returns EAX, the stack's balance and that state before
    // and after; throws RunFailure for a fault, a hang or an instruction the console's CPU refuses.
    host::PluginCallResult Call(uint32_t function, host::CallConvention convention, uint32_t self,
                                const std::vector<uint32_t>& arguments, const std::string& operation,
                                const CallLimits& limits);

    // The 32-bit argument `index` of the host call being trapped (0 is the first after the
    // return address); reading a stack the guest cannot read ends the run as a fault.
    uint32_t TrapArgument(uint32_t index) const;
    // The host wrote bytes at address of the guest's memory (a reply into a buffer the plug-in
    // gave): code translated from there before is translated again, so that the CPU runs what is
    // there now, as the CPU rule judges it.
    void HostWrote(uint32_t address, uint32_t bytes);
    // The this of the host call being trapped (ECX, as thiscall passes it).
    uint32_t ThisArgument() const { return Register(UC_X86_REG_ECX); }
    // The instructions executed so far by every call.
    uint64_t Instructions() const { return instructions_; }
    // The instruction the plug-in last executed, as "RVA 0x1234" or an address.
    std::string Where(uint32_t address) const;
    // The calls the plug-in is in now (CallStack.h).
    const CallStack& Calls() const { return calls_; }
    // Counts the instructions of each block by its calls from now on (CallProfile.h).
    void Profile(CallProfile& profile);
    // The instructions of the block the emulator runs now, as judged.
    uint32_t RunningBlockInstructions() const { return current_ != nullptr ? current_->instructions : 0; }

private:
    static const uint32_t kTrapStride = 4;
    enum class Stop { None, Budget, Time, Cpu, Mxcsr, Interrupt, Memory, Restart };
    // How many instructions run between two looks at the clock.
    static const uint64_t kClockInterval = 1u << 16;

    // Each block the emulator runs: counts its instructions in one addition, judged once.
    static void OnBlock(uc_engine* engine, uint64_t address, uint32_t size, void* self);
    // OnBlock's judging and counting of the block; it stops the emulator where the block may not run.
    static void JudgeBlock(uc_engine* engine, uint64_t address, uint32_t size, GuestCpu& cpu);
    // Each instruction of a block that runs in steps (RunInSteps): counts and judges it.
    static void OnCode(uc_engine* engine, uint64_t address, uint32_t size, void* self);
    // Adds a code hook over the block and starts it again, translated with the hook, from its
    // first instruction: for a block that holds an instruction to judge as it runs (one the
    // console's CPU refuses, an MXCSR load, a software interrupt), or inside which the budget ends.
    void RunInSteps(JudgedBlock& block);
    // A fault inside a block counted whole: the count and the last instruction are the faulting
    // instruction's, as EIP gives it.
    void PlaceFault();
    static bool OnInvalidMemory(uc_engine* engine, uc_mem_type type, uint64_t address, int size, int64_t value,
                                void* self);
    // A read or write of a checked region (GuestSpace::MapChecked) that its pages do not allow.
    static void OnCheckedMemory(uc_engine* engine, uc_mem_type type, uint64_t address, int size, int64_t value,
                                void* self);
    static void OnInterrupt(uc_engine* engine, uint32_t number, void* self);
    // CPUID, answered as the console's Pentium III answers it (ConsoleCpuid.h).
    static int OnCpuid(uc_engine* engine, void* self);
    // An instruction that loads MXCSR: a value with a bit the console's MXCSR mask lacks stops the
    // run before it loads; FXSAVE's area gets the console's mask once the instruction has run.
    void CheckMxcsr(const JudgedInstruction& judged, uint32_t address);
    void FinishFxsave();

    // The word at address of the guest's stack; an address outside the stack the host gave ends
    // the run as the plug-in's fault.
    uint32_t StackWord(uint32_t address) const;
    uint32_t Register(int reg) const;
    void SetRegister(int reg, uint32_t value);
    void WriteState(const host::PreservedState& state);
    host::PreservedState ReadState() const;
    [[noreturn]] void Fail(uc_err error, const std::string& operation, const CallLimits& limits);

    // Opens the emulator first and closes it last, after the space has unmapped its regions.
    struct EngineHandle {
        EngineHandle();
        ~EngineHandle();
        uc_engine* engine = nullptr;
    };
    EngineHandle engine_;
    GuestSpace space_;
    ExecutedCode code_;
    ExecutedBlocks blocks_{code_};
    CallStack calls_;
    TrapHandler* handler_ = nullptr;
    const host::GuardedMemory* memory_ = nullptr;
    const host::GuardedMemory* heap_ = nullptr;
    uint32_t stackTop_ = 0;
    uint32_t stackGuard_ = 0;  // the page below the stack, which the plug-in cannot touch
    uint32_t trapBase_ = 0;
    uint32_t trapCount_ = 0;
    uint32_t imageBase_ = 0;
    uint32_t imageSize_ = 0;

    // The instructions the plug-in executed, of every call: the one count that the operations'
    // costs and the frame budget read.
    uint64_t instructions_ = 0;
    uint64_t blockStart_ = 0;  // the count before the block that runs
    uint64_t nextClockLook_ = 0;  // the count at which the block hook next reads the clock
    JudgedBlock* current_ = nullptr;  // the block that runs
    uint32_t restartAt_ = 0;  // where a block that now runs in steps starts again
    uc_hook restartHook_ = 0;
    bool restarted_ = false;
    uint64_t budgetEnd_ = 0;
    uint64_t deadline_ = 0;  // microseconds of the steady clock
    uint32_t lastInstruction_ = 0;
    Stop stop_ = Stop::None;
    const JudgedInstruction* refused_ = nullptr;
    uint32_t refusedAddress_ = 0;
    uint32_t interrupt_ = 0;
    uint32_t mxcsrValue_ = 0;  // the value a refused MXCSR load would have loaded
    uint32_t pendingMaskAt_ = 0;  // where the FXSAVE that just ran put MXCSR_MASK, or 0
    bool memoryFault_ = false;
    uc_mem_type faultType_ = UC_MEM_READ;
    uint32_t faultAddress_ = 0;
};

}  // namespace varnel::console

#endif  // VARNEL_CONSOLE_ENGINE_GUEST_CPU_H
