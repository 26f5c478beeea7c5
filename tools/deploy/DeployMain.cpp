// varnel-deploy: puts a loader plug-in module on a console over FTP, says which module a console
// holds, and puts the one it held before back. The varnel-host front end runs it for --deploy (after
// the conformance check), --deployed and --rollback.
//
// Usage: varnel-deploy [--name NAME] --deploy URL [--as FILE] [--verify] [--ftp-timeout S] PLUGIN.dll
//        varnel-deploy [--name NAME] --deployed URL | --rollback URL [--as FILE] [--ftp-timeout S]
// Exit statuses: ExitStatus.h's kDeployStatuses (30 to 39), 2 usage, 3 an unreadable module.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Credentials.h"
#include "Deployment.h"
#include "ExitStatus.h"
#include "FtpClient.h"
#include "FtpTarget.h"
#include "ModuleIdentity.h"
#include "Sha256.h"

namespace {

using namespace varnel::deploy;
using varnel::host::kDeployStatuses;
using varnel::host::kExitCannotOpen;
using varnel::host::kExitUsage;

const char kDefaultModuleName[] = "VarnelLoaderPlugin.dll";
const long kDefaultTimeoutSeconds = 30;
const long kLongestTimeoutSeconds = 3600;
const size_t kProgressFromBytes = size_t(1) << 20;  // A module this large shows its upload's progress.
const size_t kLongestConsoleFileName = 42;  // What the console's FATX file system holds.

const char kUsage[] =
    "usage: varnel-host --deploy ftp://HOST[:PORT]/PATH/ [--as NAME] [--force] [--verify] [--engine E] "
    "[--ftp-timeout S] PLUGIN.dll | --deployed ftp://HOST[:PORT]/PATH/ [--as NAME] | "
    "--rollback ftp://HOST[:PORT]/PATH/ [--as NAME]";

const char* const kHelp[] = {
    "",
    "--deploy checks the module (varnel-host --check; --engine E chooses the engine, --force sends a module",
    "that fails anyway), uploads it as NAME.new into the folder, verifies it (the server's SIZE, else by",
    "reading it back and comparing its SHA-256; --verify reads it back always), renames the module there",
    "to NAME.previous and the new one to NAME. The folder holds a whole module under NAME or NAME.previous",
    "at every moment; a failure leaves the old module under NAME and says what happened.",
    "--deployed tells the size, SHA-256 and kind of NAME and NAME.previous in the folder; --rollback puts",
    "NAME.previous back as NAME (the module it replaces becomes NAME.previous).",
    "",
    "options:",
    "  --as NAME          the module's name in the folder (default VarnelLoaderPlugin.dll)",
    "  --verify           read the upload back and compare its SHA-256, also where the server has SIZE",
    "  --ftp-timeout S    the longest wait for a connection, a reply or a stalled transfer (1 to 3600,",
    "                     default 30)",
    "",
    "The user and password come from VARNEL_FTP_USER and VARNEL_FTP_PASSWORD, else ~/.netrc (machine HOST",
    "login USER password PASSWORD), else the consoles' default, user xbox, password xbox; a password in the",
    "URL works but other users can see it. FTP sends them in the clear. No password is ever printed.",
    "",
};

struct Arguments {
    std::string program = "varnel-deploy";
    std::string mode;  // "--deploy", "--deployed" or "--rollback"
    std::string url;
    std::string name = kDefaultModuleName;
    std::string module;
    bool verify = false;
    long timeout = kDefaultTimeoutSeconds;
};

void PrintHelp() {
    std::printf("%s\n", kUsage);
    for (const char* line : kHelp) {
        std::printf("%s\n", line);
    }
    std::printf(
        "exit status:\n   0  done\n   2  wrong command line\n   3  the module does not exist or cannot be read\n");
    for (const auto& status : kDeployStatuses) {
        std::printf("  %s  %s\n", status.status, status.meaning);
    }
}

bool ParseArguments(int argc, char** argv, Arguments& arguments, std::string& problem) {
    std::vector<std::string> words(argv + 1, argv + argc);
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        const bool hasValue = i + 1 < words.size();
        if ((word == "--deploy" || word == "--deployed" || word == "--rollback") && hasValue) {
            if (!arguments.mode.empty()) {
                problem = "give one of --deploy, --deployed and --rollback";
                return false;
            }
            arguments.mode = word;
            arguments.url = words[++i];
        } else if (word == "--name" && hasValue) {
            arguments.program = words[++i];
        } else if (word == "--as" && hasValue) {
            arguments.name = words[++i];
        } else if (word == "--ftp-timeout" && hasValue) {
            const std::string value = words[++i];
            if (value.empty() || value.size() > 4 || value.find_first_not_of("0123456789") != std::string::npos ||
                std::stol(value) < 1 || std::stol(value) > kLongestTimeoutSeconds) {
                problem = "--ftp-timeout takes whole seconds, 1 to 3600";
                return false;
            }
            arguments.timeout = std::stol(value);
        } else if (word == "--verify") {
            arguments.verify = true;
        } else if (word.size() > 1 && word[0] == '-') {
            problem = word == "--deploy" || word == "--deployed" || word == "--rollback" || word == "--as" ||
                              word == "--ftp-timeout" || word == "--name"
                          ? word + " needs a value"
                          : "unknown option " + word;
            return false;
        } else if (arguments.module.empty()) {
            arguments.module = word;
        } else {
            problem = "one module at a time";
            return false;
        }
    }
    if (arguments.mode.empty()) {
        problem = "give one of --deploy, --deployed and --rollback";
    } else if ((arguments.mode == "--deploy") == arguments.module.empty()) {
        problem = arguments.mode == "--deploy" ? "--deploy needs the module, PLUGIN.dll"
                                               : arguments.mode + " takes no module";
    } else if (arguments.verify && arguments.mode != "--deploy") {
        problem = "--verify goes with --deploy";
    } else if (arguments.name.empty() || arguments.name.find_first_of("/\\\r\n") != std::string::npos ||
               arguments.name == "." || arguments.name == "..") {
        problem = "--as takes a file name, without a folder";
    } else if (arguments.name.size() + sizeof(".previous") - 1 > kLongestConsoleFileName) {
        problem = "--as " + arguments.name +
                  ": with .previous the name is longer than the 42 characters a console's "
                  "file names have";
    }
    return problem.empty();
}

std::string ReadText(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        PrintHelp();
        return 0;
    }
    Arguments arguments;
    std::string problem;
    const bool parsed = ParseArguments(argc, argv, arguments, problem);
    Reporter reporter{arguments.program};
    if (!parsed) {
        return reporter.Fail(kExitUsage, problem + "; " + kUsage);
    }
    const std::optional<FtpTarget> target = ParseFtpTarget(arguments.url, problem);
    if (!target) {
        return reporter.Fail(kExitUsage, problem);
    }
    std::vector<uint8_t> module;
    if (arguments.mode == "--deploy") {
        std::ifstream file(arguments.module, std::ios::binary);
        if (!file) {
            return reporter.Fail(kExitCannotOpen,
                                 "the module " + arguments.module + " does not exist or cannot be read");
        }
        module.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    const char* home = std::getenv("HOME");
    const Credentials credentials =
        ChooseCredentials(*target, std::getenv("VARNEL_FTP_USER"), std::getenv("VARNEL_FTP_PASSWORD"),
                          home ? ReadText(std::string(home) + "/.netrc") : "");
    if (credentials.passwordInUrl) {
        reporter.Warn(
            "the password is in the URL, where other users of this machine can see it; put it in ~/.netrc "
            "or VARNEL_FTP_PASSWORD");
    }
    const std::string login =
        "as user " + credentials.user + " (" + credentials.source + "; FTP sends the password in the clear)";
    FtpClient client(*target, credentials, arguments.timeout,
                     isatty(STDERR_FILENO) && module.size() >= kProgressFromBytes);
    if (arguments.mode == "--deploy") {
        reporter.Say("deploying " + arguments.module + " (" + std::to_string(module.size()) + " bytes, SHA-256 " +
                     Sha256Hex(module) + ", " + DescribeModule(module) + ") to " + target->Shown() + arguments.name +
                     " " + login);
        return DeployModule(client, *target, arguments.name, module, arguments.verify, reporter);
    }
    if (arguments.mode == "--deployed") {
        reporter.Say("what " + target->Shown() + " holds, " + login + ":");
        return ShowDeployed(client, *target, arguments.name, reporter);
    }
    reporter.Say("rolling back " + target->Shown() + arguments.name + " " + login);
    return RollBack(client, *target, arguments.name, reporter);
}
