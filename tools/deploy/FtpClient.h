// The FTP steps of putting a module on a console, over libcurl: one connection (logged in once and
// reused), passive mode, and every wait bounded by the timeout: connecting, each server reply, and
// a transfer that moves no byte for that long.
#ifndef VARNEL_DEPLOY_FTP_CLIENT_H
#define VARNEL_DEPLOY_FTP_CLIENT_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Credentials.h"
#include "FtpTarget.h"

namespace varnel::deploy {

// How a step failed, as far as the step can tell; the caller says what it meant for the folder.
enum class FtpFailure {
    kNone,
    kUnreachable,  // No connection, or no greeting within the timeout.
    kLoginRefused,
    kRefused,  // The server refused the command (a missing file or folder, no permission).
    kDiskFull,  // 452 or 552.
    kCut,  // The connection ended in the middle of the step.
    kStalled,  // Nothing moved, or no reply came, for the timeout.
    kOther,
};

struct FtpResult {
    FtpFailure failure = FtpFailure::kNone;
    long reply = 0;  // The server's last reply code, or 0.
    std::string replyLine;  // Its last reply line ("552 Disk full"), or empty.
    std::string detail;  // libcurl's words for what went wrong.

    bool Ok() const { return failure == FtpFailure::kNone; }
    // The server's reply, else libcurl's words: for the end of a message, in parentheses.
    std::string Why() const;
};

class FtpClient {
public:
    FtpClient(const FtpTarget& target, const Credentials& credentials, long timeoutSeconds, bool showProgress);
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // The names in the target's folder (NLST).
    FtpResult List(std::vector<std::string>& names);
    // Stores bytes as name in the folder (STOR).
    FtpResult Upload(const std::string& name, const std::vector<uint8_t>& bytes);
    // The size the server gives for name (SIZE); no size when the server has no SIZE command.
    FtpResult Size(const std::string& name, std::optional<uint64_t>& size);
    // The file name of the folder, read back (RETR), up to limit bytes.
    FtpResult Download(const std::string& name, std::vector<uint8_t>& bytes, size_t limit);
    FtpResult Rename(const std::string& from, const std::string& to);
    FtpResult Remove(const std::string& name);

private:
    void Prepare(const std::string& url);
    FtpResult Perform();
    // Commands sent one after the other in the login folder, before any transfer (RNFR, RNTO, DELE).
    FtpResult RunCommands(const std::vector<std::string>& commands);

    FtpTarget target_;
    Credentials credentials_;
    long timeoutSeconds_;
    bool showProgress_;
    void* curl_;
    char error_[256];
    std::vector<std::string> replies_;  // The server's reply lines of the current step.
};

}  // namespace varnel::deploy

#endif  // VARNEL_DEPLOY_FTP_CLIENT_H
