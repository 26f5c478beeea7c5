// varnel-module: reads loader plug-in modules with the checking tools' one PE reader.
//
//   varnel-module [--name NAME] --describe FILE...
//       each PE32 i386 file's headers and tables, one fact per line (ModuleDescription.h)
//   varnel-module [--name NAME] --loader-check --system-dlls DIR FILE
//       whether Windows would load FILE with the DLLs of DIR; nothing is printed when it would
//
// Exit status: 0 done; 2 wrong command line; --describe: 3 a file that cannot be read, 4 no PE32
// i386 file, 5 a PE32 i386 DLL with a damaged table (described as far as it can be read, each
// damaged table named on standard error), the highest of all files; --loader-check: the simulator's 3, 4 or 5 for a module
// that Windows would refuse. Errors are one line on standard error starting with
// "varnel-module: error:", or with the name --name gives (the varnel-host front end runs the loader
// check on the user's behalf and gives its own).

#include "LoaderCheck.h"
#include "ModuleDescription.h"
#include "PeModule.h"
#include "ToolExitStatus.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace varnel::check;
using namespace varnel::pe;

constexpr int kExitDone = 0;
constexpr int kExitDamaged = 5;  // --describe: a table cannot be read (the simulator's "refused" status)

constexpr const char* kUsage =
    "usage: varnel-module [--name NAME] --describe FILE... | --loader-check --system-dlls DIR FILE";

std::string g_name = "varnel-module";

int Error(int status, const std::string& message) {
    std::fprintf(stderr, "%s: error: %s\n", g_name.c_str(), message.c_str());
    return status;
}

int Describe(const std::string& path) {
    const PeModule module = OpenPeModule(path);
    if (module.kind == PeKind::Unreadable) return Error(kExitUnreadable, module.problem);
    if (module.kind == PeKind::DamagedDll)
        return Error(kExitDamaged, path + ": " + (module.damage ? module.damage->problem : module.problem));
    if (module.kind != PeKind::Pe32I386) return Error(kExitNotPe32, path + ": " + module.problem);
    const std::vector<std::string> damaged = WriteDescription(std::cout, path, *module.coff);
    for (const std::string& problem : damaged) Error(kExitDamaged, path + ": " + problem);
    return damaged.empty() ? kExitDone : kExitDamaged;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--version") {
        std::printf("varnel-module %s\n", VARNEL_VERSION);
        return kExitDone;
    }
    if (args.size() >= 2 && args[0] == "--name") {
        g_name = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() >= 2 && args[0] == "--describe") {
        int status = kExitDone;
        for (size_t i = 1; i < args.size(); ++i) status = std::max(status, Describe(args[i]));
        return status;
    }
    if (args.size() == 4 && args[0] == "--loader-check" && args[1] == "--system-dlls") {
        SystemDlls systemDlls(args[2]);
        const LoaderVerdict verdict = CheckAsWindowsLoader(args[3], systemDlls);
        return verdict.status == 0 ? kExitDone : Error(verdict.status, RefusalMessage(args[3], verdict));
    }
    return Error(kExitUsage, kUsage);
}
