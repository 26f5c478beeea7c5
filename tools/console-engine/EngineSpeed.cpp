// varnel-console-speed: how fast the console engine runs a plug-in's code, beside Unicorn running
// the same code with no hook at all (the most any engine built on it can reach). Three loops, each
// the kind of code a frame spends its time in: integer arithmetic, x87 arithmetic and a memory
// copy. The engine runs each as a plug-in operation, with everything a run has (the CPU rule, the
// instruction count, the checked arena of the memory blocks); the instruction counts are the
// engine's. A report for `make report`, not a test: the rates are this machine's and vary.
//
//   varnel-console-speed [--rounds N]   the median of N measurements of each (default 3)
#include <stdint.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unicorn/unicorn.h>

#include "ConsolePages.h"
#include "GuestCpu.h"
#include "RunFailure.h"

namespace varnel::console {
namespace {

struct Loop {
    const char* name;
    uint32_t turns;  // the loop's iterations
    std::vector<uint8_t> code;  // cdecl, no arguments; the turns at offset 1 (mov ecx, imm32)
    bool copies;  // it copies between two 64 KiB buffers: ESI and EDI point at them
};

// mov ecx, turns; ... ; ret. The turns are patched in at offset 1.
std::vector<Loop> Loops() {
    return {
        // add eax, ecx; xor edx, eax; rol edx, 1; dec ecx; jnz: five instructions a turn.
        {"integer",
         40000000u,
         {0xB9, 0, 0, 0, 0, 0x31, 0xC0, 0x01, 0xC8, 0x31, 0xC2, 0xD1, 0xC2, 0x49, 0x75, 0xF7, 0xC3},
         false},
        // fld1; fldz; fadd st0, st1; fmul st0, st1; dec ecx; jnz; fstp st0 twice: four a turn.
        {"x87",
         10000000u,
         {0xB9, 0,    0,    0,    0,    0xD9, 0xE8, 0xD9, 0xEE, 0xD8, 0xC1,
          0xD8, 0xC9, 0x49, 0x75, 0xF9, 0xDD, 0xD8, 0xDD, 0xD8, 0xC3},
         false},
        // mov eax, ecx; and eax, 0xFFFC; mov edx, [esi+eax]; mov [edi+eax], edx; dec ecx; jnz: six.
        {"memory copy",
         5000000u,
         {0xB9, 0,    0,    0,    0,    0x89, 0xC8, 0x25, 0xFC, 0xFF, 0x00,
          0x00, 0x8B, 0x14, 0x06, 0x89, 0x14, 0x07, 0x49, 0x75, 0xF0, 0xC3},
         true},
    };
}

std::vector<uint8_t> Patched(const Loop& loop) {
    std::vector<uint8_t> code = loop.code;
    std::memcpy(&code[1], &loop.turns, 4);
    return code;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// No host call reaches the handler: the loops call nothing.
class NoHost : public TrapHandler {
public:
    TrapAnswer OnTrap(uint32_t, GuestCpu&) override { return {}; }
};

const uint32_t kBufferBytes = 0x10000;

// The engine: the loop as a plug-in operation; returns the seconds and the instructions counted.
double OnEngine(const Loop& loop, uint64_t& instructions) {
    GuestCpu cpu;
    NoHost host;
    ConsolePages pages(cpu.Space(), "the pages of the plug-in's memory blocks");
    if (!cpu.Prepare(1u << 20, 0, host) || !pages.Prepare()) throw RunFailure{1, "no room for the console's memory"};
    const std::vector<uint8_t> code = Patched(loop);
    const uint32_t at = cpu.Space().Map(0, uint32_t(code.size()), "the loop");
    const uint32_t buffers = cpu.Space().Map(0, 2 * kBufferBytes, "the buffers");
    if (at == 0 || buffers == 0) throw RunFailure{1, "no room for the loop"};
    std::memcpy(GuestSpace::Host(at), code.data(), code.size());
    cpu.Space().SetAccess(at, uint32_t(code.size()), kGuestRead | kGuestExecute);
    cpu.Space().SetAccess(buffers, 2 * kBufferBytes, kGuestRead | kGuestWrite);
    cpu.SetImage(at, uint32_t(code.size()));
    // The copy's pointers come in as the callee-saved registers hold them: a small prologue sets them.
    std::vector<uint8_t> prologue;
    if (loop.copies) {
        prologue = {0xBE, 0, 0, 0, 0, 0xBF, 0, 0, 0, 0, 0xE9, 0, 0, 0, 0};  // mov esi; mov edi; jmp loop
    }
    uint32_t entry = at;
    if (!prologue.empty()) {
        const uint32_t start = cpu.Space().Map(0, uint32_t(prologue.size()), "the prologue");
        if (start == 0) throw RunFailure{1, "no room for the loop"};
        const uint32_t destination = buffers + kBufferBytes;
        const int32_t jump = int32_t(at - (start + uint32_t(prologue.size())));
        std::memcpy(&prologue[1], &buffers, 4);
        std::memcpy(&prologue[6], &destination, 4);
        std::memcpy(&prologue[11], &jump, 4);
        std::memcpy(GuestSpace::Host(start), prologue.data(), prologue.size());
        cpu.Space().SetAccess(start, uint32_t(prologue.size()), kGuestRead | kGuestExecute);
        entry = start;
    }
    const auto start = std::chrono::steady_clock::now();
    cpu.Call(entry, host::CallConvention::Cdecl, 0, {}, loop.name, CallLimits{uint64_t(1) << 40, 600});
    const double seconds = Seconds(start);
    instructions = cpu.Instructions();
    return seconds;
}

// Unicorn with no hook: the same code, run until it returns to an address where nothing lies.
double OnUnicorn(const Loop& loop) {
    const uint32_t kCode = 0x100000, kBuffers = 0x200000, kStack = 0x400000, kStackBytes = 0x10000, kReturn = 0x800000;
    uc_engine* engine = nullptr;
    if (uc_open(UC_ARCH_X86, UC_MODE_32, &engine) != UC_ERR_OK) throw RunFailure{1, "Unicorn does not open"};
    uc_ctl_set_cpu_model(engine, UC_CPU_X86_PENTIUM3);
    std::vector<uint8_t> code = Patched(loop);
    if (loop.copies) {
        const uint32_t destination = kBuffers + kBufferBytes;
        std::vector<uint8_t> prologue = {0xBE, 0, 0, 0, 0, 0xBF, 0, 0, 0, 0};  // mov esi; mov edi
        std::memcpy(&prologue[1], &kBuffers, 4);
        std::memcpy(&prologue[6], &destination, 4);
        code.insert(code.begin(), prologue.begin(), prologue.end());
    }
    uc_mem_map(engine, kCode, 0x1000, UC_PROT_READ | UC_PROT_EXEC);
    uc_mem_map(engine, kBuffers, 2 * kBufferBytes, UC_PROT_READ | UC_PROT_WRITE);
    uc_mem_map(engine, kStack, kStackBytes, UC_PROT_READ | UC_PROT_WRITE);
    uc_mem_write(engine, kCode, code.data(), code.size());
    uint32_t esp = kStack + kStackBytes - 16;
    uc_mem_write(engine, esp, &kReturn, 4);
    uc_reg_write(engine, UC_X86_REG_ESP, &esp);
    const auto start = std::chrono::steady_clock::now();
    const uc_err error = uc_emu_start(engine, kCode, kReturn, 0, 0);
    const double seconds = Seconds(start);
    uc_close(engine);
    if (error != UC_ERR_OK) throw RunFailure{1, std::string("Unicorn stopped: ") + uc_strerror(error)};
    return seconds;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace
}  // namespace varnel::console

int main(int argc, char** argv) {
    using namespace varnel::console;
    unsigned rounds = 3;
    if (argc == 3 && std::strcmp(argv[1], "--rounds") == 0 && std::atoi(argv[2]) > 0) {
        rounds = unsigned(std::atoi(argv[2]));
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: varnel-console-speed [--rounds N]\n");
        return 2;
    }
    try {
        std::printf("%-14s %14s %18s %18s %8s  %s\n", "loop", "instructions", "console engine", "Unicorn, no hook",
                    "ratio", "goal");
        for (const Loop& loop : Loops()) {
            std::vector<double> engine, bare;
            uint64_t instructions = 0;
            for (unsigned i = 0; i < rounds; ++i) {
                engine.push_back(OnEngine(loop, instructions));
                bare.push_back(OnUnicorn(loop));
            }
            const double engineRate = double(instructions) / Median(engine) / 1e6;
            const double bareRate = double(instructions) / Median(bare) / 1e6;
            const bool integer = std::strcmp(loop.name, "integer") == 0;
            const char* goal = integer ? "at least 733 M/s (the console's clock)" : "within 2 times of Unicorn";
            const bool met = integer ? engineRate >= 733 : bareRate / engineRate <= 2;
            std::printf("%-14s %14llu %14.0f M/s %14.0f M/s %8.2f  %s: %s\n", loop.name,
                        static_cast<unsigned long long>(instructions), engineRate, bareRate, bareRate / engineRate,
                        goal, met ? "met" : "not met");
        }
    } catch (const RunFailure& failure) {
        std::fprintf(stderr, "varnel-console-speed: %s\n", failure.message.c_str());
        return 1;
    }
    return 0;
}
