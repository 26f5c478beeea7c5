// Where a module goes: the console's FTP server and the folder, read from an ftp:// URL
// (ftp://[USER[:PASSWORD]@]HOST[:PORT]/PATH/). PATH starts in the folder the server logs in to, as
// FTP URLs do: the root of the consoles' servers, which keep each drive as a folder (E/Plugins/).
#ifndef VARNEL_DEPLOY_FTP_TARGET_H
#define VARNEL_DEPLOY_FTP_TARGET_H

#include <optional>
#include <string>

namespace varnel::deploy {

struct FtpTarget {
    std::string host;
    unsigned port = 21;
    std::string folder;  // "E/Plugins/": no leading slash, one trailing slash, or empty for the root.
    std::string user;  // From the URL, or empty.
    std::optional<std::string> password;  // From the URL: other users may see a command line.

    // The URL without user or password, as every message shows it.
    std::string Shown() const;
    // The URL of a file in the folder, or of the folder itself for an empty name.
    std::string UrlOf(const std::string& name) const;
    // A file's path as the FTP commands name it (RNFR, RNTO, DELE).
    std::string PathOf(const std::string& name) const { return folder + name; }
};

// The target, or nothing with problem set to why the URL is not one.
std::optional<FtpTarget> ParseFtpTarget(const std::string& url, std::string& problem);

}  // namespace varnel::deploy

#endif  // VARNEL_DEPLOY_FTP_TARGET_H
