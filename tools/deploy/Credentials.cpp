#include "Credentials.h"

#include <sstream>
#include <vector>

namespace varnel::deploy {

std::optional<NetrcEntry> FindNetrcEntry(const std::string& netrcText, const std::string& host) {
    // Tokens split by white space; a macdef's body runs to the next empty line.
    std::vector<std::string> tokens;
    std::istringstream lines(netrcText);
    std::string line;
    bool inMacro = false;
    while (std::getline(lines, line)) {
        if (inMacro) {
            inMacro = line.find_first_not_of(" \t\r") != std::string::npos;
            continue;
        }
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            if (word == "macdef") {
                inMacro = true;
                break;
            }
            tokens.push_back(word);
        }
    }
    std::optional<NetrcEntry> found;
    std::optional<NetrcEntry> fallback;
    std::optional<NetrcEntry>* current = nullptr;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        const bool hasValue = i + 1 < tokens.size();
        if (token == "machine" && hasValue) {
            ++i;
            current = tokens[i] == host && !found ? &found : nullptr;
            if (current) {
                found = NetrcEntry{};
            }
        } else if (token == "default") {
            current = !fallback ? &fallback : nullptr;
            if (current) {
                fallback = NetrcEntry{};
            }
        } else if ((token == "login" || token == "password" || token == "account") && hasValue) {
            ++i;
            if (current && token == "login") {
                (*current)->login = tokens[i];
            } else if (current && token == "password") {
                (*current)->password = tokens[i];
            }
        }
    }
    return found ? found : fallback;
}

Credentials ChooseCredentials(const FtpTarget& target, const char* environmentUser, const char* environmentPassword,
                              const std::string& netrcText) {
    Credentials credentials;
    const std::optional<NetrcEntry> netrc = FindNetrcEntry(netrcText, target.host);
    if (!target.user.empty()) {
        credentials.user = target.user;
        credentials.source = "the URL";
    } else if (environmentUser && *environmentUser) {
        credentials.user = environmentUser;
        credentials.source = "VARNEL_FTP_USER";
    } else if (netrc && !netrc->login.empty()) {
        credentials.user = netrc->login;
        credentials.source = "~/.netrc";
    } else {
        credentials.user = kConsoleDefaultUser;
        credentials.source = "the consoles' default";
    }
    if (target.password) {
        credentials.password = *target.password;
        credentials.passwordInUrl = true;
    } else if (environmentPassword) {
        credentials.password = environmentPassword;
    } else if (netrc && netrc->password && (netrc->login.empty() || netrc->login == credentials.user)) {
        credentials.password = *netrc->password;
    } else if (credentials.user == kConsoleDefaultUser) {
        credentials.password = kConsoleDefaultPassword;
    }
    return credentials;
}

}  // namespace varnel::deploy
