/*
 * Works out the path of each program and folder the front end uses from the place of the running
 * executable. FindLayout reads that place, probes for wine-run.sh to tell the two kinds of tree
 * apart, fills a Layout with fixed paths below the root it found, and lets environment variables
 * replace some of them last. Only wine-run.sh is probed, so a program that is not built shows up
 * later, when a mode checks for it.
 */
#include "Layout.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel::front {

namespace {

bool Exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// Works on the text alone: "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives
// ".".
std::string Parent(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == 0 ? "/" : slash == std::string::npos ? "." : path.substr(0, slash);
}

// A variable set to the empty string counts as unset, so it cannot blank a path.
std::string FromEnvironment(const char* name, const std::string& otherwise) {
    const char* value = ::getenv(name);
    return value != nullptr && *value != '\0' ? value : otherwise;
}

}  // namespace

// Failure shows only in `problem`, which is left untouched on success: pass it in empty and test
// it before using any path.
Layout FindLayout(std::string& problem) {
    Layout layout;
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) {
        problem = "cannot find where varnel-host lies (/proc/self/exe)";
        return layout;
    }
    // readlink writes no terminating null, so the length it returned bounds the copy.
    layout.self.assign(self, static_cast<size_t>(length));
    const std::string bin = Parent(layout.self);
    if (Exists(bin + "/../lib/varnel/wine-run.sh")) {
        // An installed SDK: bin/varnel-host.
        layout.installed = true;
        layout.sdkPrefix = Parent(bin);
        const std::string tools = layout.sdkPrefix + "/lib/varnel";
        layout.wineRun = tools + "/wine-run.sh";
        layout.simulator = tools + "/varnel-host.exe";
        layout.checker = tools + "/varnel-check";
        layout.moduleTool = tools + "/varnel-module";
        layout.console = tools + "/varnel-console-host";
        layout.deploy = tools + "/varnel-deploy";
        const std::string data = FromEnvironment("XDG_DATA_HOME", FromEnvironment("HOME", "/tmp") + "/.local/share");
        layout.prefix = data + "/varnel/wine-prefix";
        layout.templateDir = layout.sdkPrefix + "/share/varnel/template";
        layout.toolchains = layout.sdkPrefix + "/share/varnel/cmake/toolchains";
    } else {
        // The source tree: build/<tree>/tools/front-end/varnel-host.
        const std::string root = Parent(Parent(Parent(Parent(bin))));
        if (!Exists(root + "/tools/wine-run.sh")) {
            problem = "varnel-host lies neither in an installed SDK (no ../lib/varnel beside " + bin +
                      ") nor in a build tree of the sources";
            return layout;
        }
        layout.wineRun = root + "/tools/wine-run.sh";
        layout.simulator = root + "/build/gnu/tools/windows-engine/varnel-host.exe";
        layout.checker = root + "/build/tools/tools/checker/varnel-check";
        layout.moduleTool = root + "/build/tools/tools/checker/varnel-module";
        layout.console = root + "/build/tools/tools/console-engine/varnel-console-host";
        layout.deploy = root + "/build/tools/tools/deploy/varnel-deploy";
        layout.prefix = root + "/build/wine-prefix";
        layout.templateDir = root + "/template";
        layout.toolchains = root + "/cmake/toolchains";
    }
    // These come after both branches, so they override either kind of tree.
    layout.simulator = FromEnvironment("VARNEL_HOST_PROGRAM", layout.simulator);
    layout.checker = FromEnvironment("VARNEL_CHECK_PROGRAM", layout.checker);
    layout.moduleTool = FromEnvironment("VARNEL_MODULE_PROGRAM", layout.moduleTool);
    layout.console = FromEnvironment("VARNEL_CONSOLE_PROGRAM", layout.console);
    layout.deploy = FromEnvironment("VARNEL_DEPLOY_PROGRAM", layout.deploy);
    layout.prefix = FromEnvironment("VARNEL_WINEPREFIX", layout.prefix);
    return layout;
}

}  // namespace varnel::front
