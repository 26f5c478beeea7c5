// The conformance check's table: every check of `varnel-host --check`, in the order it runs.
//
// This table is the one place a check is defined. The native checker (tools/checker) runs the
// file checks by id and prints the table for `--list`; the Windows simulator and the console engine
// take each run check's plan from it; the tests and docs/checks.md's table of ids are checked against
// it. Adding a check is one row here and its code.
//
// Plain C++17, no library: the native checker, the console engine and the Windows simulator
// include it.
#ifndef VARNEL_CHECK_TABLE_CHECK_TABLE_H
#define VARNEL_CHECK_TABLE_CHECK_TABLE_H

#include <cstddef>
#include <string_view>

namespace varnel::checktable {

enum class CheckKind {
    File,  // reads the module file; runs nothing
    Run,  // runs the plug-in in a fresh worker of the simulator, by the row's plan
};

// How deep a check goes: `--level` runs every check of its level and the levels below it.
enum class CheckLevel {
    Quick,  // the file checks and one run: a first answer in a fraction of the whole time
    Full,  // every fixed check; the default
    Fuzz,  // every fixed check and the fuzzer
};

struct CheckDefinition {
    std::string_view id;  // stable; tools may match on it
    CheckKind kind;
    CheckLevel level;
    std::string_view plan;  // Run: the worker's run plan (tools/host-model/RunPlan.h),
        // or kFuzzPlan: plans drawn by the fuzzer (FuzzPlan.h)
    bool figures;  // Run: the verdict carries each operation's times
    bool needsFactory;  // Run: needs LoaderPluginFactory (load-unload does not)
    std::string_view description;  // what it checks
    std::string_view guardsAgainst;  // what it guards against on a real console
    // Run: why the check runs on the Windows engine only, or empty when the console engine
    // (tools/console-engine) runs it too. The console engine is a console host's own loader on an
    // emulated CPU: it has no Windows loader, threads, SEH or processes to end.
    std::string_view windowsOnly = {};
};

// The plan of the fuzz check, which the simulator draws run by run from the seed.
inline constexpr std::string_view kFuzzPlan = "fuzz";
// The start of a plan that the simulator runs once, then once per host call that can fail with
// only that call failed (os-error-each).
inline constexpr std::string_view kEachFailurePrefix = "fail:each;";
// How the simulator runs the checks made of a series of runs (the fuzzer, os-error-each), which
// the checker's deadline allows for: so many side by side, at most so many runs to shrink a
// failing fuzz run, and at most so many host calls failed one by one.
inline constexpr unsigned kSeriesRunsSideBySide = 4;
inline constexpr unsigned kMostShrinkingRuns = 64;
inline constexpr unsigned kMostEachFailureRuns = 32;
// The fuzz check's runs (--fuzz-runs): how many unless the user says, and the most it takes.
inline constexpr unsigned kDefaultFuzzRuns = 20;
inline constexpr unsigned kMostFuzzRuns = 1000;

inline constexpr CheckDefinition kChecks[] = {
    {"module-format", CheckKind::File, CheckLevel::Quick, "", false, false, "a PE32 image for i386 with IMAGE_FILE_DLL",
     "a 64-bit, non-Windows or program file that the console's loader refuses"},
    {"relocatable", CheckKind::File, CheckLevel::Quick, "", false, false,
     "DYNAMIC_BASE and base relocations present, readable, each of a type a PE32 image uses and inside the image",
     "a module that loads only at its preferred base, which the host may already use"},
    {"nx-compatible", CheckKind::File, CheckLevel::Quick, "", false, false,
     "NX_COMPAT, and no section both writable and executable",
     "a module that faults under data-execution prevention, or code that can be overwritten"},
    {"imports", CheckKind::File, CheckLevel::Quick, "", false, false,
     "no C/C++ runtime, toolchain or API-set DLL (FAIL, naming the functions taken from it), each imported DLL "
     "present and each imported function in its DLL (FAIL, read from the Wine prefix's system folder), no DLL "
     "other than kernel32 (WARN), no function that ends or changes the process or loads code: `ExitProcess`, "
     "`TerminateProcess`, `CreateThread`, `LoadLibrary*`, `VirtualProtect` (WARN)",
     "a module that cannot load because a console has no `msvcrt`, `vcruntime`, `libgcc`, ... or lacks a function"},
    {"sections", CheckKind::File, CheckLevel::Quick, "", false, false,
     "every section's data inside the file and after the headers, every section inside the image (SizeOfImage), "
     "no two sections overlapping in the file or in the image; WARN for an image larger than the console's 64 MiB",
     "a damaged or cut-off file that a strict loader refuses or maps wrongly"},
    {"cpu", CheckKind::File, CheckLevel::Quick, "", false, false,
     "every executable section decodes to instructions a Pentium III runs, both in one sweep from each "
     "section's start and along the code from every entry point (the entry function, every exported function, "
     "every code address a base relocation holds, such as a dispatch table's); the reason gives the first five "
     "with their addresses (RVAs), the function each lies in (with its file and line from a PDB or DWARF, or "
     "from the symbol table; the export at or before it when the module has nothing better, saying so) and the "
     "fix (`-march=pentium3`)",
     "an illegal-instruction fault from SSE2 or later code built for a newer CPU"},
    {"factory-export", CheckKind::File, CheckLevel::Quick, "", false, false,
     "`LoaderPluginFactory` exported by name and as ordinal 1, the same function, not forwarded; the export table "
     "readable and its names in order (the Windows loader finds a name by binary search)",
     "a host that binds the factory one way finding nothing or a different function"},
    {"tls", CheckKind::File, CheckLevel::Quick, "", false, false,
     "no TLS callbacks (WARN, counting every one up to the list's closing zero; FAIL for a list outside the image or "
     "the file)",
     "code that a console host's loader may never run, leaving the module half set up"},
    {"services", CheckKind::File, CheckLevel::Quick, "", false, false,
     "the host services the module's data names (`IVarnel...`), listed as INFO; WARN for a name that no host "
     "gives",
     "a plug-in that asks for a service by a wrong name (a typo such as `IVarnelHostOS`) and never gets it"},
    {"static-init", CheckKind::File, CheckLevel::Quick, "", false, false,
     "a module's static initialisers (the MSVC ABI's `.CRT` table, g++'s constructor list), listed as INFO; FAIL "
     "when no code of the module refers to their table, so that nothing can run them (a module linked without "
     "the runtime's entry function)",
     "global objects whose constructors never run, leaving their members zero or null"},
    {"load-unload", CheckKind::Run, CheckLevel::Full, "audit;unload", false, false,
     "the module loads, its entry function and TLS callbacks succeed without a fault (also one the loader "
     "catches), `FreeLibrary` unloads it without a fault or a hang",
     "an entry function or TLS callback that fails, faults or hangs, or a module that cannot be unloaded",
     "it needs the Windows loader's FreeLibrary; a console host never unloads a plug-in"},
    {"relocated", CheckKind::Run, CheckLevel::Full, "relocate;factory;init;frames:10", false, true,
     "with its preferred base kept taken, the module loads elsewhere, and the factory, `OnInitialize` and 10 "
     "frames run there without a fault or a failure code; the reason names both bases",
     "a module whose base relocations are wrong or missing, which works only where the host leaves its "
     "preferred base free"},
    {"factory", CheckKind::Run, CheckLevel::Full, "audit;factory;factory", false, true,
     "the factory returns an object, a new one on each call, and calls nothing on the host",
     "a null factory, shared objects, or host calls before the host is ready"},
    {"initialize", CheckKind::Run, CheckLevel::Full, "factory;init", false, true,
     "`OnInitialize` with a full host returns a success code without a fault",
     "a plug-in that crashes or refuses to start in the host"},
    // Only a fault fails this and the no-* checks: a plug-in may answer a failure code when it is
    // initialised again or when the host lacks what it needs.
    {"initialize-again", CheckKind::Run, CheckLevel::Full, "factory;init:any;init:any", false, true,
     "a second `OnInitialize` on the same object, no fault (a failure code is fine)",
     "a host that re-initialises plug-ins crashing"},
    {"host-calls", CheckKind::Run, CheckLevel::Full, "audit;factory;init;frames:10;notify:all", false, true,
     "every host call's arguments are valid (texts readable and NUL-terminated within 64 KiB, SMBus device "
     "and SMC register known, every pointer not null, for every device and both buffers of `SendSMCMessage`); WARN for "
     "SMC writes that change the console itself (power, "
     "reset, tray, fan), saying in words what each would do",
     "garbage on the console, writes to unknown SMBus devices, a plug-in that powers off, resets or ejects"},
    {"no-host", CheckKind::Run, CheckLevel::Full, "host:null;factory;init:any", false, true,
     "`OnInitialize` with a null host: no fault (a failure code is fine)",
     "a crash when the host has no interface to give"},
    {"no-os-services", CheckKind::Run, CheckLevel::Full, "host:console;factory;init:any", false, true,
     "a host without OS services: no fault, no call through null", "a crash on a host that withholds OS services"},
    {"no-console", CheckKind::Run, CheckLevel::Full, "host:os;factory;init:any", false, true,
     "a host without a console: no fault", "a crash on a host without a console"},
    {"no-services", CheckKind::Run, CheckLevel::Full, "host:none;factory;init:any", false, true,
     "a host that hands out nothing: no fault", "a crash on a minimal host"},
    // The plug-in may give up when its host fails it; only a fault, a hang or a call through
    // null fails this check.
    {"os-errors", CheckKind::Run, CheckLevel::Full, "fail:all;factory;init:any;frames:10;notify:all", false, true,
     "every host call that can fail answers a failure (SMBus reads and writes a failure code with `*value` left "
     "alone, `AllocateMemory` null, `SendSMCMessage` and `Print` a failure code), through `OnInitialize`, 10 frames "
     "and every event: no fault, no hang, no call through null; INFO says whether `OnInitialize` reported it",
     "a plug-in that uses a failed SMBus read's value or a null block when a console's SMBus or memory fails"},
    {"os-error-each", CheckKind::Run, CheckLevel::Full, "fail:each;factory;init:any;frames:10;notify:all", false, true,
     "one run per host call that can fail in a run where none does (up to 32), each failing only that call: no "
     "fault, no hang, no call through null; INFO gives the number of runs",
     "a plug-in that copes when everything fails but not when one SMBus read or one block fails"},
    {"memory", CheckKind::Run, CheckLevel::Full, "factory;init;frames:60;notify:all;unload", false, true,
     "the host's blocks (`AllocateMemory`) come from a guarded arena: no write past a block, no second free, no "
     "free of a pointer the host never gave (FAIL, naming the block's size and the call and operation that got "
     "it); WARN for blocks still held when the module is unloaded, with their count and bytes",
     "heap corruption, double frees and leaks that crash or starve a console after hours of running"},
    {"threads", CheckKind::Run, CheckLevel::Full, "threads;factory;init;frames:10;notify:all", false, true,
     "every host call comes on the host's thread (FAIL), no thread the plug-in started still runs after an "
     "operation returned (WARN) or at the end of the run, where a host unloads the module (FAIL: it would run on in "
     "code that is gone; in every check such a thread is suspended before an unload, so that it faults in none); in "
     "every check a fault "
     "or an end of the process on such a thread is named as such",
     "a plug-in whose threads call a host that takes calls on its own thread only, or keep running behind its back",
     "a console host gives a plug-in no threads: the console engine refuses thread creation at load"},
    {"frames", CheckKind::Run, CheckLevel::Quick, "factory;init;budget;frames:600;notify:all;led", true, true,
     "600 frames of `OnFrameMove` and `OnRender`, `OnNotify` with every named event, an unknown one and null "
     "data, no fault; each frame's `OnFrameMove` and `OnRender` within one frame of the 60 Hz display, 16.7 ms "
     "(FAIL from the second frame over it, which ends the frames), the median frame within a quarter of it, "
     "4.2 ms (WARN); figures give each operation's median and longest time and the peak of memory held",
     "a crash, hang or slow frame while the host runs"},
    {"fuzz", CheckKind::Run, CheckLevel::Fuzz, kFuzzPlan, false, true,
     "runs (`--fuzz-runs`, default 20) whose plans are drawn from the seed: the host's variant and a call it "
     "fails, frames, every named event and unknown values, repeated re-initialising, each run in a fresh worker; "
     "the first failing run is shrunk to the shortest sequence that still fails, given as the steps to reproduce "
     "it; INFO gives the seed",
     "faults that a fixed plan never reaches: after a re-initialise, on an unusual event, when one host call fails"},
};

inline constexpr std::size_t kCheckCount = sizeof(kChecks) / sizeof(kChecks[0]);

// The check of that id, or null.
constexpr const CheckDefinition* FindCheck(std::string_view id) {
    for (const CheckDefinition& check : kChecks) {
        if (check.id == id) return &check;
    }
    return nullptr;
}

constexpr std::string_view LevelName(CheckLevel level) {
    return level == CheckLevel::Quick ? "quick" : level == CheckLevel::Full ? "full" : "fuzz";
}

constexpr std::size_t CountChecks(CheckKind kind) {
    std::size_t count = 0;
    for (const CheckDefinition& check : kChecks) count += check.kind == kind ? 1 : 0;
    return count;
}

}  // namespace varnel::checktable

#endif  // VARNEL_CHECK_TABLE_CHECK_TABLE_H
