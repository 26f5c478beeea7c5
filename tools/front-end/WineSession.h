// Wine for the Windows engine: whether it is installed, the project's private prefix (made on its
// first use by tools/wine-run.sh, which states how every Windows program of the prefix runs) and
// the environment a Windows program of the prefix runs in, so that varnel-host starts wine
// itself, without a shell in between.
#ifndef VARNEL_FRONT_END_WINE_SESSION_H
#define VARNEL_FRONT_END_WINE_SESSION_H

#include <optional>
#include <string>
#include <vector>

#include "Layout.h"

namespace varnel::front {

// wine and wineserver on PATH: the path of wine, or "" when either is missing.
std::string WineProgram();

// Why the prefix cannot be used by this user (it belongs to another), or nothing.
std::optional<std::string> PrefixOwnerProblem(const Layout& layout);

// Makes the prefix when it is not whole yet (wine-run.sh --prepare); the error names the last
// meaningful line of what Wine or the script said when it cannot.
std::optional<std::string> PreparePrefix(const Layout& layout);

// Why Wine cannot run a Windows program here, with the front end's status for it: Wine missing
// (21), or a prefix of another user's or one that cannot be made (22); nothing once the prefix is
// whole.
struct WineRefusal {
    int status;
    std::string message;
};
std::optional<WineRefusal> MakeWineReady(const Layout& layout);

// The prefix's system DLLs (drive_c/windows/system32).
std::string SystemDlls(const Layout& layout);

// The environment of a Windows program of the prefix (WINEPREFIX and what wine-run.sh wrote into
// the prefix), appended to `environment`; false when the prefix is not whole yet.
bool WineEnvironment(const Layout& layout, std::vector<std::string>& environment);

}  // namespace varnel::front

#endif  // VARNEL_FRONT_END_WINE_SESSION_H
