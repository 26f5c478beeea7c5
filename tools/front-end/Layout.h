// Where varnel-host finds what it runs: in the source tree (the programs in build/, the Wine
// prefix build/wine-prefix) or in an installed SDK (bin/varnel-host, the programs in lib/varnel/,
// the template and toolchains in share/varnel/, the Wine prefix under the user's XDG data folder,
// since the installed tree may be read-only). VARNEL_HOST_PROGRAM, VARNEL_CHECK_PROGRAM,
// VARNEL_MODULE_PROGRAM, VARNEL_CONSOLE_PROGRAM, VARNEL_DEPLOY_PROGRAM and VARNEL_WINEPREFIX name
// others (the tests pass the builds they test).
#ifndef VARNEL_FRONT_END_LAYOUT_H
#define VARNEL_FRONT_END_LAYOUT_H

#include <string>

namespace varnel::front {

struct Layout {
    bool installed = false;
    std::string self;  // this program
    std::string sdkPrefix;  // the installed SDK's folder; empty in the source tree
    std::string wineRun;  // tools/wine-run.sh
    std::string simulator;  // varnel-host.exe, the Windows engine
    std::string checker;  // varnel-check
    std::string moduleTool;  // varnel-module
    std::string console;  // varnel-console-host
    std::string deploy;  // varnel-deploy
    std::string prefix;  // the Wine prefix
    std::string templateDir;
    std::string toolchains;
};

// The layout of the tree this program lies in; an error (`problem`) when it lies in neither.
Layout FindLayout(std::string& problem);

}  // namespace varnel::front

#endif  // VARNEL_FRONT_END_LAYOUT_H
