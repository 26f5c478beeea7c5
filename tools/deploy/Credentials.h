// The user and password for a console's FTP server, taken the usual way: the URL's, then
// VARNEL_FTP_USER and VARNEL_FTP_PASSWORD, then ~/.netrc (the FTP clients' convention), then the
// user and password the consoles' FTP servers come with, xbox and xbox. The password is never shown.
#ifndef VARNEL_DEPLOY_CREDENTIALS_H
#define VARNEL_DEPLOY_CREDENTIALS_H

#include <optional>
#include <string>

#include "FtpTarget.h"

namespace varnel::deploy {

inline constexpr char kConsoleDefaultUser[] = "xbox";
inline constexpr char kConsoleDefaultPassword[] = "xbox";

struct Credentials {
    std::string user;
    std::string password;
    std::string source;  // Where they came from, for the output: "VARNEL_FTP_USER", "~/.netrc", ...
    bool passwordInUrl = false;
};

struct NetrcEntry {
    std::string login;
    std::optional<std::string> password;
};

// The entry of a .netrc text for host (its "machine" entry, else its "default" one).
std::optional<NetrcEntry> FindNetrcEntry(const std::string& netrcText, const std::string& host);

// The credentials for target, from the URL, the environment and the .netrc text (empty for none).
Credentials ChooseCredentials(const FtpTarget& target, const char* environmentUser, const char* environmentPassword,
                              const std::string& netrcText);

}  // namespace varnel::deploy

#endif  // VARNEL_DEPLOY_CREDENTIALS_H
