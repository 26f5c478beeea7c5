#include "Deployment.h"

#include <algorithm>
#include <cstdio>

#include "ExitStatus.h"
#include "ModuleIdentity.h"
#include "Sha256.h"

namespace varnel::deploy {

namespace {

using namespace varnel::host;

const size_t kLargestModuleBytes = size_t(64) << 20;  // The console's whole memory: no module is larger.

bool Holds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The exit status of a failed step that is not one of the folder's own refusals.
unsigned StatusOf(const FtpResult& result, unsigned refused) {
    switch (result.failure) {
        case FtpFailure::kUnreachable: return kExitDeployUnreachable;
        case FtpFailure::kLoginRefused: return kExitDeployLoginRefused;
        case FtpFailure::kRefused: return refused;
        case FtpFailure::kDiskFull: return kExitDeployDiskFull;
        case FtpFailure::kCut:
        case FtpFailure::kStalled: return kExitDeployCut;
        default: return kExitDeployServerError;
    }
}

// What went wrong in a step, in words, without what it means for the folder.
std::string WhatHappened(const FtpResult& result, const FtpTarget& target, const std::string& step,
                         const std::string& refusal) {
    switch (result.failure) {
        case FtpFailure::kUnreachable:
            return "cannot reach the console's FTP server at " + target.host + ":" + std::to_string(target.port) +
                   " (" + result.Why() + ")";
        case FtpFailure::kLoginRefused:
            return "the server refused the login (" + result.Why() +
                   "); give the user and password in ~/.netrc or VARNEL_FTP_USER and VARNEL_FTP_PASSWORD";
        case FtpFailure::kRefused: return refusal + " (" + result.Why() + ")";
        case FtpFailure::kDiskFull: return "the console's disk is full: " + step + " failed (" + result.Why() + ")";
        case FtpFailure::kCut: return "the connection was cut during " + step + " (" + result.Why() + ")";
        case FtpFailure::kStalled:
            return "the server stopped answering during " + step + " for the --ftp-timeout (" + result.detail + ")";
        default: return step + " failed (" + result.Why() + ")";
    }
}

// The names in the folder; when it cannot be listed, the failure is said (with afterwards, what that
// left of the folder) and its status returned, else 0.
unsigned ListFolder(FtpClient& client, const FtpTarget& target, std::vector<std::string>& names,
                    const Reporter& reporter, const std::string& afterwards) {
    const FtpResult result = client.List(names);
    if (result.Ok()) {
        return 0;
    }
    return static_cast<unsigned>(
        reporter.Fail(StatusOf(result, kExitDeployFolder),
                      WhatHappened(result, target, "listing the folder",
                                   "the folder " + target.folder + " is missing on the console") +
                          afterwards));
}

std::string Describe(const std::vector<uint8_t>& bytes) {
    return std::to_string(bytes.size()) + " bytes, SHA-256 " + Sha256Hex(bytes);
}

}  // namespace

void Reporter::Say(const std::string& line) const { std::printf("%s\n", line.c_str()), std::fflush(stdout); }

void Reporter::Warn(const std::string& line) const {
    std::fprintf(stderr, "%s: warning: %s\n", program.c_str(), line.c_str());
}

int Reporter::Fail(unsigned status, const std::string& line) const {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: error: %s\n", program.c_str(), line.c_str());
    return static_cast<int>(status);
}

int DeployModule(FtpClient& client, const FtpTarget& target, const std::string& name,
                 const std::vector<uint8_t>& module, bool verifyByReading, const Reporter& reporter) {
    const std::string previous = name + kPreviousSuffix;
    const std::string upload = name + kUploadSuffix;
    std::vector<std::string> names;
    FtpResult result;
    if (const unsigned status = ListFolder(client, target, names, reporter, "; nothing was changed")) {
        return static_cast<int>(status);
    }
    const bool hadModule = Holds(names, name);
    const std::string unchanged = hadModule ? name + " is the old module, unchanged" : "the folder holds no " + name;

    // Whatever fails from here on leaves the old module under its name; the upload goes again.
    auto failWithUpload = [&](unsigned status, const std::string& what) {
        // A refused removal is one of a file that is not there.
        const FtpResult removal = client.Remove(upload);
        const bool removed = removal.Ok() || removal.failure == FtpFailure::kRefused;
        return reporter.Fail(status,
                             what + "; " + unchanged + (removed ? "" : "; " + upload + " may be left in the folder"));
    };
    result = client.Upload(upload, module);
    if (!result.Ok()) {
        return failWithUpload(StatusOf(result, kExitDeployFolder),
                              WhatHappened(result, target, "the upload",
                                           "the server refused to write " + upload + " into " + target.folder));
    }
    std::optional<uint64_t> size;
    result = client.Size(upload, size);
    if (!result.Ok() && result.failure != FtpFailure::kRefused) {
        return failWithUpload(StatusOf(result, kExitDeployServerError),
                              WhatHappened(result, target, "the verification", ""));
    }
    if (size && *size != module.size()) {
        return failWithUpload(kExitDeployMismatch, "the upload does not match the module: the server holds " +
                                                       std::to_string(*size) + " bytes of " +
                                                       std::to_string(module.size()));
    }
    std::string verified = size ? "the server's SIZE gives " + std::to_string(*size) + " bytes" : "";
    if (!size || verifyByReading) {
        std::vector<uint8_t> back;
        result = client.Download(upload, back, kLargestModuleBytes);
        if (!result.Ok()) {
            return failWithUpload(StatusOf(result, kExitDeployMismatch),
                                  WhatHappened(result, target, "reading the upload back",
                                               "the server refused to read " + upload + " back"));
        }
        if (back != module) {
            return failWithUpload(kExitDeployMismatch, "the upload does not match the module: read back, it is " +
                                                           Describe(back) + ", the module " + Describe(module));
        }
        verified += (verified.empty() ? "" : "; ") + std::string("read back, its SHA-256 is the module's");
    }
    reporter.Say("uploaded as " + upload + " and verified: " + verified);

    if (hadModule) {
        if (Holds(names, previous)) {
            result = client.Remove(previous);
            if (!result.Ok()) {
                return failWithUpload(StatusOf(result, kExitDeployRenameRefused),
                                      WhatHappened(result, target, "removing the older " + previous,
                                                   "the server refused to remove the older " + previous));
            }
        }
        result = client.Rename(name, previous);
        if (!result.Ok()) {
            return failWithUpload(StatusOf(result, kExitDeployRenameRefused),
                                  WhatHappened(result, target, "renaming " + name + " to " + previous,
                                               "the server refused to rename " + name + " to " + previous));
        }
    }
    result = client.Rename(upload, name);
    if (!result.Ok()) {
        const std::string what = WhatHappened(result, target, "renaming " + upload + " to " + name,
                                              "the server refused to rename " + upload + " to " + name);
        const unsigned status = StatusOf(result, kExitDeployRenameRefused);
        if (!hadModule) {
            return reporter.Fail(status, what + "; the folder holds no " + name + ", the verified upload is " + upload);
        }
        const FtpResult restored = client.Rename(previous, name);
        if (!restored.Ok()) {
            return reporter.Fail(status, what + ", and renaming " + previous + " back failed too (" + restored.Why() +
                                             "): the old module is whole as " + previous + ", the new one as " +
                                             upload + "; --rollback puts the old one back");
        }
        return failWithUpload(status, what + "; renamed " + previous + " back");
    }
    if (hadModule) {
        reporter.Say("kept the module that was there as " + previous);
    }
    reporter.Say("deployed: " + target.Shown() + name + ", " + Describe(module));
    return kExitSuccess;
}

int ShowDeployed(FtpClient& client, const FtpTarget& target, const std::string& name, const Reporter& reporter) {
    std::vector<std::string> names;
    FtpResult result;
    if (const unsigned status = ListFolder(client, target, names, reporter, "")) {
        return static_cast<int>(status);
    }
    for (const std::string& file : {name, name + kPreviousSuffix}) {
        if (!Holds(names, file)) {
            reporter.Say(target.Shown() + file + ": none");
            continue;
        }
        std::vector<uint8_t> bytes;
        result = client.Download(file, bytes, kLargestModuleBytes);
        if (!result.Ok()) {
            return reporter.Fail(StatusOf(result, kExitDeployServerError),
                                 WhatHappened(result, target, "reading " + file, "the server refused to read " + file));
        }
        reporter.Say(target.Shown() + file + ": " + Describe(bytes) + ", " + DescribeModule(bytes));
    }
    if (Holds(names, name + kUploadSuffix)) {
        reporter.Say(target.Shown() + name + kUploadSuffix + ": an upload that was not renamed into place");
    }
    return kExitSuccess;
}

int RollBack(FtpClient& client, const FtpTarget& target, const std::string& name, const Reporter& reporter) {
    const std::string previous = name + kPreviousSuffix;
    const std::string aside = name + kUploadSuffix;
    std::vector<std::string> names;
    FtpResult result;
    if (const unsigned status = ListFolder(client, target, names, reporter, "; nothing was changed")) {
        return static_cast<int>(status);
    }
    if (!Holds(names, previous)) {
        return reporter.Fail(kExitDeployNoPrevious,
                             "there is no " + previous + " in " + target.Shown() + " to put back; nothing was changed");
    }
    const bool hadModule = Holds(names, name);
    auto refused = [&](const FtpResult& failed, const std::string& from, const std::string& to) {
        return WhatHappened(failed, target, "renaming " + from + " to " + to,
                            "the server refused to rename " + from + " to " + to);
    };
    if (hadModule) {
        if (Holds(names, aside) && !(result = client.Remove(aside)).Ok()) {
            return reporter.Fail(
                StatusOf(result, kExitDeployRenameRefused),
                WhatHappened(result, target, "removing " + aside, "the server refused to remove " + aside) +
                    "; nothing was changed");
        }
        if (!(result = client.Rename(name, aside)).Ok()) {
            return reporter.Fail(StatusOf(result, kExitDeployRenameRefused),
                                 refused(result, name, aside) + "; nothing was changed");
        }
    }
    if (!(result = client.Rename(previous, name)).Ok()) {
        const std::string what = refused(result, previous, name);
        if (hadModule && !client.Rename(aside, name).Ok()) {
            return reporter.Fail(StatusOf(result, kExitDeployRenameRefused),
                                 what + ", and renaming " + aside + " back failed too: the module is whole as " +
                                     aside + ", the previous one as " + previous);
        }
        return reporter.Fail(StatusOf(result, kExitDeployRenameRefused), what + "; nothing was changed");
    }
    if (hadModule) {
        result = client.Rename(aside, previous);
        if (!result.Ok()) {
            reporter.Warn(refused(result, aside, previous) + "; the module rolled back from is left as " + aside);
        }
    }
    reporter.Say("rolled back: " + previous + " is " + name + " again" +
                 (hadModule && result.Ok() ? "; the module it replaced is now " + previous : ""));
    return kExitSuccess;
}

}  // namespace varnel::deploy
