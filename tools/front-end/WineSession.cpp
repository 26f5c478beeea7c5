/*
 * Gets Wine ready for a run and builds the environment its programs need. MakeWineReady checks
 * that Wine is there, then who owns the prefix, and then PreparePrefix runs the layout's script if
 * the prefix is not whole. The environment file inside the prefix links the steps: its presence
 * marks a finished prefix, and WineEnvironment reads its settings, so that call belongs after
 * MakeWineReady.
 */
#include "WineSession.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <fstream>

#include "ChildProcess.h"
#include "ExitStatus.h"
#include "VarnelText.h"

namespace varnel::front {

namespace {

// What wine-run.sh writes into a prefix it has made whole: the settings of its Windows programs.
const char kEnvironmentFile[] = "/.varnel-wine-environment";

}  // namespace

std::string WineProgram() {
    const std::string wine = OnPath("wine");
    return wine.empty() || OnPath("wineserver").empty() ? "" : wine;
}

// A prefix that cannot be looked up is no problem here, since PreparePrefix makes a missing one.
std::optional<std::string> PrefixOwnerProblem(const Layout& layout) {
    struct stat status {};
    if (::stat(layout.prefix.c_str(), &status) != 0 || status.st_uid == ::getuid()) return std::nullopt;
    return "the Wine prefix " + layout.prefix +
           " belongs to another user; remove it, or set VARNEL_WINEPREFIX to a folder of your own";
}

std::string SystemDlls(const Layout& layout) { return layout.prefix + "/drive_c/windows/system32"; }

std::optional<std::string> PreparePrefix(const Layout& layout) {
    struct stat status {};
    if (::stat((layout.prefix + kEnvironmentFile).c_str(), &status) == 0 &&
        ::stat(SystemDlls(layout).c_str(), &status) == 0)
        return std::nullopt;
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    std::string last;
    Child child;
    child.arguments = {layout.wineRun, "--prepare"};
    child.environment = {"VARNEL_WINEPREFIX=" + layout.prefix};
    child.input = nothing;
    child.output = nothing;
    child.errorsPiped = true;
    // Blank text is passed over, so that a trailing empty line does not replace the reason shown
    // in the error.
    child.onErrors = [&last](const std::string& line) {
        if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
    };
    const Ended ended = Run(child);
    if (nothing >= 0) ::close(nothing);
    if (ended.stoppedBy != 0) return std::nullopt;  // The caller reports the signal.
    if (ended.status == 0 && ::stat((layout.prefix + kEnvironmentFile).c_str(), &status) == 0) return std::nullopt;
    if (!ended.cannotStart.empty()) last = layout.wineRun + ": " + ended.cannotStart;
    // Trims the reason: two spaces, "err" and a carriage return give start 2 and end 4, so three
    // characters are kept.
    const size_t start = last.find_first_not_of(" \t");
    const size_t end = last.find_last_not_of(" \t\r");
    last = start == std::string::npos ? "" : last.substr(start, end - start + 1);
    return "the Wine prefix " + layout.prefix + " cannot be created" + (last.empty() ? "" : ": " + text::Escaped(last));
}

// No refusal can also mean that a stop signal cut the preparation short, so RunOnWindows asks
// StopSignalCaught before it calls WineEnvironment.
std::optional<WineRefusal> MakeWineReady(const Layout& layout) {
    if (WineProgram().empty())
        return WineRefusal{host::kExitWineMissing,
                           "Wine is not installed; run make as root, which installs it, or: apt-get install wine "
                           "wine32:i386"};
    if (auto foreign = PrefixOwnerProblem(layout)) return WineRefusal{host::kExitWinePrefix, *foreign};
    if (auto refused = PreparePrefix(layout)) return WineRefusal{host::kExitWinePrefix, *refused};
    return std::nullopt;
}

// When the file cannot be opened, the caller's list is left as it was.
bool WineEnvironment(const Layout& layout, std::vector<std::string>& environment) {
    std::ifstream file(layout.prefix + kEnvironmentFile);
    if (!file) return false;
    environment.push_back("WINEPREFIX=" + layout.prefix);
    for (std::string line; std::getline(file, line);)
        if (line.find('=') != std::string::npos) environment.push_back(line);
    // Wine reads command lines and file names in the locale's character set, and the paths here
    // are UTF-8 (as wine-run.sh sets it too).
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) environment.push_back("LC_ALL=C.UTF-8");
    // The locale is set for the whole process, so it goes back to "C", the one a C program starts
    // in, once the character set is known.
    std::setlocale(LC_CTYPE, "C");
    return true;
}

}  // namespace varnel::front
