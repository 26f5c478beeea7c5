// varnel-cpu-check FILE...: fails when a PE32 i386 module holds an instruction that the console's
// Pentium III class CPU cannot execute, or bytes in its code that decode as no instruction.
//
// Exit status: 0 every file clean, 1 findings (a damaged table counts, named), 2 usage, 3 unreadable
// file, 4 not a 32-bit x86 PE (the highest applies when several files are given).

#include "CpuCheck.h"
#include "PeModule.h"
#include "ToolExitStatus.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr int kExitClean = 0;
constexpr int kExitFindings = 1;
using varnel::check::kExitNotPe32;
using varnel::check::kExitUnreadable;
using varnel::check::kExitUsage;
constexpr size_t kShownFindings = 8;

int CheckFile(const std::string& path) {
    using namespace varnel::check;
    using namespace varnel::pe;
    PeModule module = OpenPeModule(path);
    if (module.kind == PeKind::Unreadable) {
        std::fprintf(stderr, "varnel-cpu-check: error: %s\n", module.problem.c_str());
        return kExitUnreadable;
    }
    if (module.kind == PeKind::DamagedDll) {
        // A DLL by its headers that cannot be read: no verdict of OK, and no "not a PE32 file".
        std::printf("%s: FAIL: the module is damaged, so its code was not checked: %s\n", path.c_str(),
                    (module.damage ? module.damage->problem : module.problem).c_str());
        return kExitFindings;
    }
    if (module.kind != PeKind::Pe32I386) {
        std::fprintf(stderr, "varnel-cpu-check: error: %s: %s\n", path.c_str(), module.problem.c_str());
        return kExitNotPe32;
    }
    const CpuScan scan = ScanModule(*module.coff);
    if (!scan.unreadTables.empty()) {
        // The code the damaged tables lead to was not followed: no verdict of OK for it.
        std::string tables;
        for (const std::string& problem : scan.unreadTables) tables += (tables.empty() ? "" : "; ") + problem;
        std::printf("%s: FAIL: not every entry point could be read, so not all of the code was followed: %s\n",
                    path.c_str(), tables.c_str());
        if (scan.Clean()) return kExitFindings;
    }
    if (scan.Clean()) {
        std::printf(
            "%s: OK: %zu instructions in %zu executable section(s), all run on the console's "
            "CPU (Pentium III: i686, MMX, SSE)",
            path.c_str(), scan.decodedInstructions, scan.executableSections);
        if (scan.constructorListBytes > 0)
            std::printf("; %zu bytes of GNU constructor lists skipped as data", scan.constructorListBytes);
        std::printf("\n");
        return kExitClean;
    }
    std::printf("%s: FAIL: %s (addresses are RVAs)\n", path.c_str(), Summarize(scan, 0).c_str());
    for (size_t i = 0; i < std::min(kShownFindings, scan.findings.size()); ++i)
        std::printf("  %s\n", Describe(scan.findings[i]).c_str());
    if (scan.unsupportedInstructions + scan.undecodableBytes > kShownFindings) std::printf("  ...\n");
    return kExitFindings;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("varnel-cpu-check %s\n", VARNEL_VERSION);
        return kExitClean;
    }
    if (argc < 2 || std::string(argv[1]) == "--help" || argv[1][0] == '-') {
        std::fprintf(stderr, "varnel-cpu-check: error: usage: varnel-cpu-check FILE...\n");
        return kExitUsage;
    }
    int status = kExitClean;
    for (int i = 1; i < argc; ++i) status = std::max(status, CheckFile(argv[i]));
    return status;
}
