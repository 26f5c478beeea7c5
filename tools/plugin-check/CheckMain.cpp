// varnel-check: the conformance check of any loader plug-in, behind `varnel-host --check`.
//
//   varnel-check --version
//   varnel-check [--timeout SECONDS] [--grace SECONDS] [--json FILE]
//                --runner PATH --simulator PATH --system-dlls DIR PLUGIN.dll
//
// Runs the file checks on PLUGIN.dll, then each run check in the Windows simulator through the
// runner, and prints one line per check and the closing count. Exit status: 0 nothing failed,
// 1 a check failed, 2 wrong command line, 3 a file or folder that is missing or unreadable.
// Errors are one line on standard error starting with "varnel-host: error:", as the wrapper's.

#include "CaseRunner.h"
#include "FileChecks.h"
#include "Report.h"
#include "RunProtocol.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

namespace {

using namespace varnel::check;

constexpr int kExitPassed = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitUnreadable = 3;
constexpr double kDefaultTimeoutSeconds = 10;
constexpr double kDefaultGraceSeconds = 30;
constexpr double kLongestTimeoutSeconds = 86400;  // The simulator's own limit.

constexpr const char* kUsage =
    "usage: varnel-check [--timeout SECONDS] [--grace SECONDS] [--json FILE] --runner PATH "
    "--simulator PATH --system-dlls DIR PLUGIN.dll";

int error(int status, const std::string& message) {
    std::fprintf(stderr, "varnel-host: error: %s\n", message.c_str());
    return status;
}

// A number of seconds above 0 and at most kLongestTimeoutSeconds; whole when `whole`.
std::optional<double> seconds(const std::string& text, bool whole) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(value > 0) || value > kLongestTimeoutSeconds) return std::nullopt;
    if (whole && value != static_cast<double>(static_cast<long>(value))) return std::nullopt;
    return value;
}

struct Options {
    CaseCommand command;
    std::string json, systemDlls;
    // The usage line of the command the user typed: the varnel-host script, which fills in the
    // runner, the simulator and the system folder itself, gives its own (--usage).
    std::string usage = kUsage;
};

// Parses the command line; returns an error message for a wrong one.
std::optional<std::string> parse(int argc, char** argv, Options& options) {
    options.command.timeoutSeconds = kDefaultTimeoutSeconds;
    options.command.graceSeconds = kDefaultGraceSeconds;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg == "--") {
            if (!optionsEnded) {
                optionsEnded = true;
                continue;
            }
            if (!options.command.plugin.empty()) return "more than one plug-in given; " + options.usage;
            options.command.plugin = arg;
            continue;
        }
        auto value = [&](std::string& into) -> std::optional<std::string> {
            if (i + 1 >= argc) return arg + " needs a value; " + options.usage;
            into = argv[++i];
            return std::nullopt;
        };
        std::string text;
        if (arg == "--timeout" || arg == "--grace") {
            if (auto problem = value(text)) return problem;
            // The simulator takes whole seconds; the grace is the checker's own.
            const bool whole = arg == "--timeout";
            const std::optional<double> parsed = seconds(text, whole);
            if (!parsed)
                return arg + " takes a " + (whole ? "whole " : "") +
                       "number of seconds above 0 and at most 86400, not '" + text + "'";
            (arg == "--timeout" ? options.command.timeoutSeconds : options.command.graceSeconds) = *parsed;
        } else if (arg == "--usage") {
            if (auto problem = value(options.usage)) return problem;
        } else if (arg == "--json") {
            if (auto problem = value(options.json)) return problem;
        } else if (arg == "--runner") {
            if (auto problem = value(options.command.runner)) return problem;
        } else if (arg == "--simulator") {
            if (auto problem = value(options.command.simulator)) return problem;
        } else if (arg == "--system-dlls") {
            if (auto problem = value(options.systemDlls)) return problem;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option " + arg + "; " + options.usage;
        } else if (!options.command.plugin.empty()) {
            return "more than one plug-in given; " + options.usage;
        } else {
            options.command.plugin = arg;
        }
    }
    if (options.command.plugin.empty()) return "no plug-in given; " + options.usage;
    if (options.command.runner.empty()) return "no --runner given; " + options.usage;
    if (options.command.simulator.empty()) return "no --simulator given; " + options.usage;
    if (options.systemDlls.empty()) return "no --system-dlls given; " + options.usage;
    return std::nullopt;
}

bool isFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isFile(const std::string& path, int mode) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), mode) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("varnel-check %s\n", VARNEL_VERSION);
        return kExitPassed;
    }
    Options options;
    if (std::optional<std::string> problem = parse(argc, argv, options)) return error(kExitUsage, *problem);
    if (!isFile(options.command.runner, X_OK))
        return error(kExitUnreadable, "the runner " + options.command.runner + " is not an executable file");
    if (!isFile(options.command.simulator, R_OK))
        return error(kExitUnreadable, "the simulator " + options.command.simulator + " is not a readable file");
    if (!isFolder(options.systemDlls))
        return error(kExitUnreadable, "the system DLL folder " + options.systemDlls + " does not exist");

    const PeModule module = openPeModule(options.command.plugin);
    if (module.kind == PeKind::Unreadable) return error(kExitUnreadable, module.problem);
    // The JSON file is opened before the checks run, so that a path that cannot be written is
    // said at once rather than after every check.
    std::ofstream json;
    if (!options.json.empty()) {
        json.open(options.json, std::ios::binary | std::ios::trunc);
        if (!json) return error(kExitUnreadable, "cannot write " + options.json);
    }

    stopCasesOnSignals();
    SystemDlls systemDlls(options.systemDlls);
    FileCheckResults fileChecks = runFileChecks(module, systemDlls);
    std::vector<CheckResult> results = std::move(fileChecks.results);
    for (std::string_view id : kRunCheckIds) {
        const bool needsFactory = id != "load-unload";
        if (!fileChecks.cannotRun.empty() && (needsFactory || !fileChecks.loadable))
            results.push_back(CheckResult::fail(std::string(id), "not run: " + fileChecks.cannotRun));
        else
            results.push_back(runCase(options.command, std::string(id)));
    }

    writeText(std::cout, results);
    std::cout.flush();
    if (!options.json.empty()) {
        writeJson(json, options.command.plugin, results);
        json.close();
        if (!json) return error(kExitUnreadable, "cannot write " + options.json);
    }
    return count(results).failed == 0 ? kExitPassed : kExitFailed;
}
