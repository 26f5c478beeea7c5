#include "GuestCpu.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "CallProfile.h"
#include "ConsoleCpuid.h"
#include "Format.h"
#include "RunFailure.h"

namespace varnel::console {
namespace {

// The state a host calls the plug-in with: the callee-saved registers hold values of their own,
// the floating-point control words are the CPU's defaults (x87 after FNINIT, MXCSR at reset: every
// exception masked, round to nearest, 64-bit precision), and the direction flag is clear (EFLAGS
// with only its always-set bit and interrupts enabled).
const host::PreservedState kCallerState = {0x0B0B0B0Bu, 0x05151515u, 0x0D1D1D1Du, 0x0E0E0E0Eu,
                                           0x037Fu,     0x1F80u,     0x202u};

// CR4's bits with which the console's kernel enables SSE: FXSAVE and FXRSTOR save and restore
// MXCSR and the XMM registers, and SSE exceptions are SSE's own (#XM).
const uint32_t kCr4Osfxsr = 1u << 9;
const uint32_t kCr4Osxmmexcpt = 1u << 10;

std::string Hex(uint32_t value) { return host::Hex(value, 8); }

std::string InterruptName(uint32_t number) {
    switch (number) {
        case 0: return "a divide error (integer division by zero or overflow)";
        case 1: return "a debug trap";
        case 3: return "a breakpoint (int3)";
        case 4: return "an overflow trap (into)";
        case 5: return "a bound-range fault";
        case 6: return "an invalid-opcode fault";
        case 13: return "a general-protection fault";
        case 16: return "an x87 floating-point fault";
        case 19: return "an SSE floating-point fault";
        default: {
            char text[96];
            std::snprintf(text, sizeof text, "a software interrupt (int 0x%X, which a console host does not serve)",
                          static_cast<unsigned>(number));
            return text;
        }
    }
}

uint64_t Microseconds() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace

std::string ConsoleTime(uint64_t instructions) {
    const double microseconds = double(instructions) * 1e6 / double(kConsoleCpuHertz);
    char text[32];
    if (microseconds < 1) {
        std::snprintf(text, sizeof text, "%.1f ns", microseconds * 1e3);
    } else if (microseconds < 1e3) {
        std::snprintf(text, sizeof text, "%.2f us", microseconds);
    } else if (microseconds < 1e6) {
        std::snprintf(text, sizeof text, "%.2f ms", microseconds / 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.2f s", microseconds / 1e6);
    }
    return text;
}

GuestCpu::EngineHandle::EngineHandle() {
    uc_open(UC_ARCH_X86, UC_MODE_32, &engine);
    uc_ctl_set_cpu_model(engine, UC_CPU_X86_PENTIUM3);
}

GuestCpu::EngineHandle::~EngineHandle() { uc_close(engine); }

GuestCpu::GuestCpu() : space_(engine_.engine) {
    space_.CheckAccessesWith(&GuestCpu::OnCheckedMemory, this);
    uint32_t cr4 = 0;
    uc_reg_read(engine_.engine, UC_X86_REG_CR4, &cr4);
    cr4 |= kCr4Osfxsr | kCr4Osxmmexcpt;
    uc_reg_write(engine_.engine, UC_X86_REG_CR4, &cr4);
    uc_hook hook;
    uc_hook_add(engine_.engine, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&GuestCpu::OnBlock), this, 1, 0);
    uc_hook_add(engine_.engine, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&GuestCpu::OnInvalidMemory), this,
                1, 0);
    uc_hook_add(engine_.engine, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&GuestCpu::OnInterrupt), this, 1, 0);
    uc_hook_add(engine_.engine, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&GuestCpu::OnCpuid), this, 1, 0,
                UC_X86_INS_CPUID);
    calls_.Attach(engine_.engine);
}

void GuestCpu::Profile(CallProfile& profile) { profile.Attach(engine_.engine, *this, calls_); }

bool GuestCpu::Prepare(uint32_t stackBytes, uint32_t trapCount, TrapHandler& handler) {
    // The stack, with a page below it that cannot be touched: a call that overflows it faults there.
    const uint32_t guard = space_.Map(0, kPageBytes + stackBytes, "the stack");
    // One more entry than the handler serves: the return trap, where the host's calls end.
    const uint32_t traps = space_.Map(0, (trapCount + 1) * kTrapStride, "the host's functions");
    if (guard == 0 || traps == 0) return false;
    const uint32_t stack = guard + kPageBytes;
    space_.SetAccess(stack, stackBytes, kGuestRead | kGuestWrite);
    stackGuard_ = guard;
    space_.SetAccess(traps, (trapCount + 1) * kTrapStride, kGuestRead);
    stackTop_ = stack + stackBytes;
    trapBase_ = traps;
    trapCount_ = trapCount;
    handler_ = &handler;
    return true;
}

uint32_t GuestCpu::Register(int reg) const {
    uint32_t value = 0;
    uc_reg_read(engine_.engine, reg, &value);
    return value;
}

void GuestCpu::SetRegister(int reg, uint32_t value) { uc_reg_write(engine_.engine, reg, &value); }

std::string GuestCpu::Where(uint32_t address) const {
    if (address >= imageBase_ && address - imageBase_ < imageSize_) {
        return "RVA " + host::Hex(address - imageBase_, 1);
    }
    return Hex(address);
}

void GuestCpu::OnBlock(uc_engine* engine, uint64_t address, uint32_t size, void* self) {
    GuestCpu& cpu = *static_cast<GuestCpu*>(self);
    JudgeBlock(engine, address, size, cpu);
    // The call stack follows the blocks that run from this one hook: a second block hook would
    // cost as much again as this one in a tight loop. A block stopped before it runs is not entered.
    if (cpu.stop_ == Stop::None) cpu.calls_.Enter(engine, address, size);
}

void GuestCpu::JudgeBlock(uc_engine* engine, uint64_t address, uint32_t size, GuestCpu& cpu) {
    cpu.FinishFxsave();
    if (cpu.stop_ == Stop::Memory) {
        uc_emu_stop(engine);
        return;
    }
    const uint32_t at = static_cast<uint32_t>(address);
    JudgedBlock& block = cpu.blocks_.Find(at, size, cpu.space_);
    cpu.current_ = &block;
    // The block the CPU just translated again with a code hook over it, from its first instruction.
    if (block.stepHook == 0 && cpu.restarted_ && at == cpu.restartAt_) block.stepHook = cpu.restartHook_;
    cpu.restarted_ = false;
    if (block.stepHook != 0 || block.instructions == 0) return;  // counted a step at a time (OnCode)
    const uint64_t after = cpu.instructions_ + block.instructions;
    // An instruction to judge as it runs, or the budget ends inside the block: run it in steps.
    if (block.stepwise || after > cpu.budgetEnd_) {
        cpu.RunInSteps(block);
        return;
    }
    if (after >= cpu.nextClockLook_) {
        if (Microseconds() > cpu.deadline_) {
            cpu.stop_ = Stop::Time;
            uc_emu_stop(engine);
            return;
        }
        cpu.nextClockLook_ = after + kClockInterval;
    }
    cpu.blockStart_ = cpu.instructions_;
    cpu.instructions_ = after;
    cpu.lastInstruction_ = at + block.starts.back();
}

void GuestCpu::RunInSteps(JudgedBlock& block) {
    if (uc_hook_add(engine_.engine, &restartHook_, UC_HOOK_CODE, reinterpret_cast<void*>(&GuestCpu::OnCode), this,
                    block.address, uint64_t(block.address) + block.size - 1) != UC_ERR_OK) {
        restartHook_ = 0;
    }
    block.stepHook = restartHook_;
    // The block runs again from its start, translated anew with the hook; none of it ran yet.
    uc_ctl_remove_cache(engine_.engine, block.address, uint64_t(block.address) + block.size);
    stop_ = Stop::Restart;
    restartAt_ = block.address;
    restarted_ = true;
    uc_emu_stop(engine_.engine);
}

void GuestCpu::PlaceFault() {
    // A block that ran in steps knows its instruction already; a fault outside the block (a jump
    // or a call to where nothing lies) is its last instruction's, as the block hook noted.
    if (current_ == nullptr || current_->stepHook != 0) return;
    const int index = current_->IndexOf(Register(UC_X86_REG_EIP));
    if (index < 0) return;
    instructions_ = blockStart_ + uint64_t(index) + 1;
    lastInstruction_ = current_->address + current_->starts[size_t(index)];
}

void GuestCpu::OnCode(uc_engine* engine, uint64_t address, uint32_t, void* self) {
    GuestCpu& cpu = *static_cast<GuestCpu*>(self);
    // Only the block that runs in steps: another block over the same bytes is counted whole.
    if (cpu.current_ == nullptr || cpu.current_->stepHook == 0) return;
    const uint32_t at = static_cast<uint32_t>(address);
    cpu.FinishFxsave();
    // The instruction before touched a page it may not: nothing after it runs.
    if (cpu.stop_ == Stop::Memory) {
        uc_emu_stop(engine);
        return;
    }
    if (cpu.instructions_ >= cpu.budgetEnd_) {
        cpu.stop_ = Stop::Budget;
        uc_emu_stop(engine);
        return;
    }
    ++cpu.instructions_;
    if (cpu.instructions_ % kClockInterval == 0 && Microseconds() > cpu.deadline_) {
        cpu.stop_ = Stop::Time;
        uc_emu_stop(engine);
        return;
    }
    cpu.lastInstruction_ = at;
    const GuestRegion* region = cpu.space_.RegionOf(at);
    const uint32_t available = region != nullptr ? region->base + region->size - at : 0;
    const JudgedInstruction& judged = cpu.code_.Judge(at, GuestSpace::Host(at), available);
    if (judged.verdict != CodeVerdict::Runs) {
        cpu.stop_ = Stop::Cpu;
        cpu.refused_ = &judged;
        cpu.refusedAddress_ = at;
        uc_emu_stop(engine);
        return;
    }
    if (judged.mxcsr != MxcsrAccess::None) cpu.CheckMxcsr(judged, at);
}

void GuestCpu::CheckMxcsr(const JudgedInstruction& judged, uint32_t address) {
    const uint32_t operand = ExecutedCode::OperandAddress(judged, [this](int reg) { return Register(reg); });
    if (judged.mxcsr == MxcsrAccess::Save) {
        pendingMaskAt_ = operand + kFxsaveMxcsrMaskOffset;
        return;
    }
    const uint32_t at = operand + (judged.mxcsr == MxcsrAccess::Restore ? kFxsaveMxcsrOffset : 0);
    // An operand the plug-in may not read faults as the emulator reads it.
    if (!space_.Allows(at, 4, kGuestRead)) return;
    uint32_t value;
    std::memcpy(&value, GuestSpace::Host(at), sizeof value);
    if ((value & ~kConsoleMxcsrMask) == 0) return;
    stop_ = Stop::Mxcsr;
    refused_ = &judged;
    refusedAddress_ = address;
    mxcsrValue_ = value;
    uc_emu_stop(engine_.engine);
}

void GuestCpu::FinishFxsave() {
    if (pendingMaskAt_ == 0) return;
    const uint32_t at = pendingMaskAt_;
    pendingMaskAt_ = 0;
    if (!space_.Allows(at, 4, kGuestWrite)) return;
    const uint32_t mask = kConsoleMxcsrMask;
    std::memcpy(GuestSpace::Host(at), &mask, sizeof mask);
}

int GuestCpu::OnCpuid(uc_engine*, void* self) {
    GuestCpu& cpu = *static_cast<GuestCpu*>(self);
    const CpuidAnswer answer = ConsoleCpuid(cpu.Register(UC_X86_REG_EAX));
    cpu.SetRegister(UC_X86_REG_EAX, answer.eax);
    cpu.SetRegister(UC_X86_REG_EBX, answer.ebx);
    cpu.SetRegister(UC_X86_REG_ECX, answer.ecx);
    cpu.SetRegister(UC_X86_REG_EDX, answer.edx);
    return 1;  // the answer is the instruction's: the emulator's own CPUID does not run
}

bool GuestCpu::OnInvalidMemory(uc_engine*, uc_mem_type type, uint64_t address, int, int64_t, void* self) {
    GuestCpu& cpu = *static_cast<GuestCpu*>(self);
    // The first fault is the plug-in's: what the rest of its block did after it is not.
    if (cpu.stop_ == Stop::Memory) return false;
    cpu.memoryFault_ = true;
    cpu.faultType_ = type;
    cpu.faultAddress_ = static_cast<uint32_t>(address);
    return false;
}

void GuestCpu::OnCheckedMemory(uc_engine* engine, uc_mem_type type, uint64_t address, int size, int64_t, void* self) {
    GuestCpu& cpu = *static_cast<GuestCpu*>(self);
    const bool write = type == UC_MEM_WRITE;
    const uint32_t at = static_cast<uint32_t>(address);
    const uint32_t bytes = static_cast<uint32_t>(size);
    const uint64_t denied = cpu.space_.FirstDenied(at, bytes, write ? kGuestWrite : kGuestRead);
    if (denied == uint64_t(at) + bytes || cpu.stop_ == Stop::Memory) return;
    // As the emulator's own protection would fault, at the first byte the access may not touch.
    cpu.PlaceFault();
    cpu.memoryFault_ = true;
    cpu.faultType_ = write ? UC_MEM_WRITE_PROT : UC_MEM_READ_PROT;
    cpu.faultAddress_ = static_cast<uint32_t>(denied);
    cpu.stop_ = Stop::Memory;
    uc_emu_stop(engine);
}

void GuestCpu::OnInterrupt(uc_engine* engine, uint32_t number, void* self) {
    GuestCpu& cpu = *static_cast<GuestCpu*>(self);
    if (cpu.stop_ != Stop::None) return;
    // A fault's EIP is its instruction's (a software interrupt's block runs in steps).
    cpu.PlaceFault();
    cpu.stop_ = Stop::Interrupt;
    cpu.interrupt_ = number;
    uc_emu_stop(engine);
}

void GuestCpu::HostWrote(uint32_t address, uint32_t bytes) {
    if (address == 0 || bytes == 0) return;
    blocks_.Forget(address, bytes);
    uc_ctl_remove_cache(engine_.engine, address, uint64_t(address) + bytes);
}

uint32_t GuestCpu::StackWord(uint32_t address) const {
    // The host's code runs on the stack the host gave: a call made from any other memory the
    // plug-in switched to (a block, a buffer of its own) ends the run as one with a wild stack.
    const uint32_t stack = stackGuard_ + kPageBytes;
    if (address < stack || address > stackTop_ - 4 || !space_.Allows(address, 4, kGuestRead)) {
        throw RunFailure{host::kExitPluginFault, "the plug-in called the host with its stack pointer at " +
                                                     Hex(Register(UC_X86_REG_ESP)) + ", outside its stack"};
    }
    uint32_t value;
    std::memcpy(&value, GuestSpace::Host(address), sizeof value);
    return value;
}

uint32_t GuestCpu::TrapArgument(uint32_t index) const { return StackWord(Register(UC_X86_REG_ESP) + 4 + 4 * index); }

host::PluginCallResult GuestCpu::Call(uint32_t function, host::CallConvention convention, uint32_t self,
                                      const std::vector<uint32_t>& arguments, const std::string& operation,
                                      const CallLimits& limits) {
    const uint32_t returnTrap = TrapAddress(trapCount_);
    const uint32_t start = stackTop_ - 64;
    uint32_t esp = start - 4 * static_cast<uint32_t>(arguments.size()) - 4;
    std::memcpy(GuestSpace::Host(esp), &returnTrap, 4);
    for (size_t i = 0; i < arguments.size(); ++i)
        std::memcpy(GuestSpace::Host(esp + 4 + 4 * uint32_t(i)), &arguments[i], 4);
    SetRegister(UC_X86_REG_ESP, esp);
    SetRegister(UC_X86_REG_ECX, convention == host::CallConvention::Thiscall ? self : 0);
    WriteState(kCallerState);
    const uint32_t expected = convention == host::CallConvention::Cdecl ? esp + 4 : start;

    budgetEnd_ = instructions_ + limits.instructions;
    // The clock is read in the block hook: a time limit of Unicorn's own would start a thread for
    // every call, and the plug-in's calls are many and short.
    deadline_ = Microseconds() + uint64_t(limits.seconds) * 1000000;
    nextClockLook_ = instructions_ + kClockInterval;
    current_ = nullptr;
    uint32_t eip = function;
    lastInstruction_ = function;
    for (;;) {
        stop_ = Stop::None;
        memoryFault_ = false;
        const uc_err error = uc_emu_start(engine_.engine, eip, returnTrap, 0, 0);
        FinishFxsave();
        if (stop_ == Stop::Restart) {
            eip = restartAt_;
            continue;
        }
        if (error != UC_ERR_OK && stop_ == Stop::None) PlaceFault();
        if (stop_ != Stop::None) Fail(error, operation, limits);
        if (error == UC_ERR_OK) break;
        const bool intoTraps =
            memoryFault_ && (faultType_ == UC_MEM_FETCH_PROT || faultType_ == UC_MEM_FETCH_UNMAPPED) &&
            faultAddress_ >= trapBase_ && faultAddress_ < returnTrap && (faultAddress_ - trapBase_) % kTrapStride == 0;
        if (!intoTraps) Fail(error, operation, limits);
        // The return address first: a host function the plug-in jumped to with a stack of its own
        // making returns nowhere.
        const uint32_t callerEsp = Register(UC_X86_REG_ESP);
        eip = StackWord(callerEsp);
        const TrapAnswer answer = handler_->OnTrap((faultAddress_ - trapBase_) / kTrapStride, *this);
        // The host's calls cost no instructions of the plug-in's, but they take time: a plug-in
        // that does nothing but call the host is stopped by the clock as well.
        if (Microseconds() > deadline_) {
            stop_ = Stop::Time;
            Fail(UC_ERR_OK, operation, limits);
        }
        SetRegister(UC_X86_REG_ESP, callerEsp + 4 + answer.argumentBytes);
        SetRegister(UC_X86_REG_EAX, answer.value);
    }

    host::PluginCallResult result;
    result.value = Register(UC_X86_REG_EAX);
    result.stackDelta = int64_t(Register(UC_X86_REG_ESP)) - int64_t(expected);
    result.before = kCallerState;
    result.after = ReadState();
    return result;
}

void GuestCpu::WriteState(const host::PreservedState& state) {
    SetRegister(UC_X86_REG_EBX, state.ebx);
    SetRegister(UC_X86_REG_ESI, state.esi);
    SetRegister(UC_X86_REG_EDI, state.edi);
    SetRegister(UC_X86_REG_EBP, state.ebp);
    SetRegister(UC_X86_REG_FPCW, state.fpuControl);
    SetRegister(UC_X86_REG_MXCSR, state.mxcsr);
    SetRegister(UC_X86_REG_EFLAGS, state.eflags);
}

host::PreservedState GuestCpu::ReadState() const {
    host::PreservedState state = {};
    state.ebx = Register(UC_X86_REG_EBX);
    state.esi = Register(UC_X86_REG_ESI);
    state.edi = Register(UC_X86_REG_EDI);
    state.ebp = Register(UC_X86_REG_EBP);
    state.fpuControl = Register(UC_X86_REG_FPCW) & 0xFFFFu;
    state.mxcsr = Register(UC_X86_REG_MXCSR);
    state.eflags = Register(UC_X86_REG_EFLAGS);
    return state;
}

void GuestCpu::Fail(uc_err error, const std::string& operation, const CallLimits& limits) {
    if (stop_ == Stop::Budget) {
        throw RunFailure{host::kExitTimedOut,
                         operation + " did not return within " + std::to_string(limits.instructions) +
                             " instructions (at least " + ConsoleTime(limits.instructions) +
                             " on the console's 733 MHz CPU); the emulator was stopped at " + Where(lastInstruction_)};
    }
    if (stop_ == Stop::Time) {
        throw RunFailure{host::kExitTimedOut, operation + " did not return within " + std::to_string(limits.seconds) +
                                                  " s (--timeout); the emulator was stopped at " +
                                                  Where(lastInstruction_)};
    }
    if (stop_ == Stop::Cpu) {
        throw RunFailure{host::kExitConsoleCpu,
                         ExecutedCode::Describe(*refused_, refusedAddress_ - imageBase_) + " (in " + operation + ")"};
    }
    if (stop_ == Stop::Mxcsr) {
        throw RunFailure{host::kExitConsoleCpu,
                         ExecutedCode::DescribeMxcsrLoad(*refused_, refusedAddress_ - imageBase_, mxcsrValue_) +
                             " (in " + operation + ")"};
    }
    const std::string faulted = "the plug-in faulted in " + operation + ": ";
    if (stop_ == Stop::Interrupt) {
        throw RunFailure{host::kExitPluginFault,
                         faulted + InterruptName(interrupt_) + " at " + Where(lastInstruction_)};
    }
    if (memoryFault_) {
        const char* access = faultType_ == UC_MEM_WRITE_UNMAPPED || faultType_ == UC_MEM_WRITE_PROT   ? "writing "
                             : faultType_ == UC_MEM_FETCH_UNMAPPED || faultType_ == UC_MEM_FETCH_PROT ? "executing "
                                                                                                      : "reading ";
        if (faultAddress_ >= stackGuard_ && faultAddress_ - stackGuard_ < kPageBytes) {
            throw RunFailure{host::kExitPluginFault,
                             faulted + "a stack overflow: " + access + Hex(faultAddress_) + ", below the " +
                                 std::to_string((stackTop_ - stackGuard_ - kPageBytes) >> 10) +
                                 " KiB stack a console host gives, at " + Where(lastInstruction_)};
        }
        std::string message = faulted + access + Hex(faultAddress_);
        if (faultAddress_ < kNullPageBytes) message += " (a null pointer)";
        const GuestRegion* region = space_.RegionOf(faultAddress_);
        const std::string block = host::DescribeFaultAddress(memory_, heap_, GuestSpace::Host(faultAddress_));
        if (region == nullptr) {
            message += ", outside the plug-in's memory";
        } else if (!block.empty()) {
            message += block;  // as the Windows worker names it
        } else {
            // A page of a region the guest may not touch at all (a freed block's, a guard page).
            const bool untouchable = !space_.Allows(faultAddress_, 1, kGuestRead);
            message += ", in " + region->name +
                       (untouchable                       ? ", which cannot be touched"
                        : faultType_ == UC_MEM_WRITE_PROT ? ", which is read-only"
                        : faultType_ == UC_MEM_FETCH_PROT ? ", which is not code"
                                                          : "");
        }
        throw RunFailure{host::kExitPluginFault, message + ", at " + Where(lastInstruction_)};
    }
    if (error == UC_ERR_INSN_INVALID) {
        const uint32_t eip = Register(UC_X86_REG_EIP);
        const GuestRegion* region = space_.RegionOf(eip);
        const JudgedInstruction& judged =
            code_.Judge(eip, GuestSpace::Host(eip), region != nullptr ? region->base + region->size - eip : 0);
        if (judged.verdict != CodeVerdict::Runs) {
            throw RunFailure{host::kExitConsoleCpu,
                             ExecutedCode::Describe(judged, eip - imageBase_) + " (in " + operation + ")"};
        }
        throw RunFailure{host::kExitPluginFault,
                         faulted + "an invalid-opcode fault at " + Where(eip) + " " + judged.text};
    }
    throw RunFailure{host::kExitPluginFault,
                     faulted + "the emulator stopped (" + uc_strerror(error) + ") at " + Where(lastInstruction_)};
}

}  // namespace varnel::console
