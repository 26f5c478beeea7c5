// varnel-check: the conformance check of any loader plug-in, behind `varnel-host --check`.
//
//   varnel-check --version
//   varnel-check [--timeout SECONDS] [--grace SECONDS] [--json FILE] [--name NAME] [--usage TEXT]
//                --runner PATH --simulator PATH --system-dlls DIR PLUGIN.dll
//   varnel-check --list [--json]
//
// Runs the file checks of the check table on PLUGIN.dll and checks it as the Windows loader would,
// then every run check that can run in one process of the Windows simulator through the runner,
// and prints one line per check and the closing count. --list prints the check table instead.
// Exit status: 0 nothing failed, 1 a check failed, 2 wrong command line, 3 a file or folder that
// is missing or unreadable. Errors are one line on standard error starting with
// "varnel-check: error:", or with the name --name gives (the varnel-host script gives its own).

#include "CaseRunner.h"
#include "CheckList.h"
#include "FileChecks.h"
#include "LoaderCheck.h"
#include "Report.h"
#include "Text.h"

#include "CheckTable.h"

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
    "usage: varnel-check [--timeout SECONDS] [--grace SECONDS] [--json FILE] [--name NAME] --runner PATH "
    "--simulator PATH --system-dlls DIR PLUGIN.dll | varnel-check --list [--json]";

// The name that starts each error line.
std::string g_name = "varnel-check";

int Error(int status, const std::string& message) {
    std::fprintf(stderr, "%s: error: %s\n", g_name.c_str(), message.c_str());
    return status;
}

// A number of seconds above 0 and at most kLongestTimeoutSeconds; whole when `whole`.
std::optional<double> Seconds(const std::string& text, bool whole) {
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
    bool list = false;        // --list: print the check table
    bool listAsJson = false;  // --list --json: as one JSON document
};

// Parses the command line; returns an error message for a wrong one.
std::optional<std::string> Parse(int argc, char** argv, Options& options) {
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
            const std::optional<double> parsed = Seconds(text, whole);
            if (!parsed)
                return arg + " takes a " + (whole ? "whole " : "") +
                       "number of seconds above 0 and at most 86400, not '" + text + "'";
            (arg == "--timeout" ? options.command.timeoutSeconds : options.command.graceSeconds) = *parsed;
        } else if (arg == "--usage") {
            if (auto problem = value(options.usage)) return problem;
        } else if (arg == "--list") {
            options.list = true;
        } else if (arg == "--json" && options.list) {
            options.listAsJson = true;
        } else if (arg == "--json") {
            if (auto problem = value(options.json)) return problem;
        } else if (arg == "--name") {
            if (auto problem = value(g_name)) return problem;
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
    if (options.list) return std::nullopt;
    if (options.command.plugin.empty()) return "no plug-in given; " + options.usage;
    if (options.command.runner.empty()) return "no --runner given; " + options.usage;
    if (options.command.simulator.empty()) return "no --simulator given; " + options.usage;
    if (options.systemDlls.empty()) return "no --system-dlls given; " + options.usage;
    return std::nullopt;
}

bool IsFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool IsFile(const std::string& path, int mode) {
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
    if (std::optional<std::string> problem = Parse(argc, argv, options)) return Error(kExitUsage, *problem);
    if (options.list) {
        if (options.listAsJson) WriteCheckListJson(std::cout);
        else WriteCheckList(std::cout);
        return kExitPassed;
    }
    if (!IsFile(options.command.runner, X_OK))
        return Error(kExitUnreadable, "the runner " + options.command.runner + " is not an executable file");
    if (!IsFile(options.command.simulator, R_OK))
        return Error(kExitUnreadable, "the simulator " + options.command.simulator + " is not a readable file");
    if (!IsFolder(options.systemDlls))
        return Error(kExitUnreadable, "the system DLL folder " + options.systemDlls + " does not exist");

    const PeModule module = OpenPeModule(options.command.plugin);
    if (module.kind == PeKind::Unreadable) return Error(kExitUnreadable, module.problem);
    // The JSON file is opened before the checks run, so that a path that cannot be written is
    // said at once rather than after every check.
    std::ofstream json;
    if (!options.json.empty()) {
        json.open(options.json, std::ios::binary | std::ios::trunc);
        if (!json) return Error(kExitUnreadable, "cannot write " + options.json);
    }

    StopCasesOnSignals();
    SystemDlls systemDlls(options.systemDlls);
    FileCheckResults fileChecks = RunFileChecks(module, systemDlls);
    if (fileChecks.loadable) {
        // A module that Windows would refuse is not run under Wine, which would load it anyway.
        const LoaderVerdict verdict = CheckAsWindowsLoader(options.command.plugin, systemDlls);
        if (verdict.status != 0) {
            fileChecks.loadable = false;
            fileChecks.cannotRun = Escaped(verdict.reason);
        }
    }
    std::vector<CheckResult> results = std::move(fileChecks.results);
    std::vector<std::string> runIds;
    std::vector<size_t> runAt;  // where each run case's result goes
    for (const varnel::checks::CheckDefinition& check : varnel::checks::kChecks) {
        if (check.kind != varnel::checks::CheckKind::Run) continue;
        const std::string id(check.id);
        if (!fileChecks.loadable || (check.needsFactory && !fileChecks.cannotRun.empty())) {
            results.push_back(CheckResult::Fail(id, "not run: " + fileChecks.cannotRun));
            continue;
        }
        runAt.push_back(results.size());
        runIds.push_back(id);
        results.emplace_back();
    }
    std::vector<CheckResult> runResults = RunCases(options.command, runIds);
    for (size_t i = 0; i < runResults.size(); ++i) results[runAt[i]] = std::move(runResults[i]);

    WriteText(std::cout, results);
    std::cout.flush();
    if (!options.json.empty()) {
        WriteJson(json, options.command.plugin, results);
        json.close();
        if (!json) return Error(kExitUnreadable, "cannot write " + options.json);
    }
    return CountResults(results).failed == 0 ? kExitPassed : kExitFailed;
}
