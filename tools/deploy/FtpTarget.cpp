#include "FtpTarget.h"

#include <cctype>

namespace varnel::deploy {

namespace {

const unsigned kDefaultFtpPort = 21;
const unsigned kHighestPort = 65535;

// %XX escapes of a URL's user, password or path undone; false for a broken escape.
bool Unescape(const std::string& text, std::string& plain) {
    plain.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            plain += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            return false;
        }
        plain += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return true;
}

// A path as an FTP URL carries it: each character that is not plain escaped.
std::string Escape(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~') {
            escaped += static_cast<char>(c);
        } else {
            escaped += '%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 15];
        }
    }
    return escaped;
}

}  // namespace

std::string FtpTarget::Shown() const {
    return "ftp://" + host + (port == kDefaultFtpPort ? "" : ":" + std::to_string(port)) + "/" + folder;
}

std::string FtpTarget::UrlOf(const std::string& name) const {
    return "ftp://" + host + ":" + std::to_string(port) + "/" + Escape(folder + name);
}

std::optional<FtpTarget> ParseFtpTarget(const std::string& url, std::string& problem) {
    const std::string scheme = "ftp://";
    if (url.compare(0, scheme.size(), scheme) != 0) {
        problem = url + " is not an ftp:// URL (ftp://HOST[:PORT]/PATH/)";
        return std::nullopt;
    }
    std::string rest = url.substr(scheme.size());
    const size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    std::string path = slash == std::string::npos ? "" : rest.substr(slash + 1);
    FtpTarget target;
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        const std::string userinfo = authority.substr(0, at);
        authority = authority.substr(at + 1);
        const size_t colon = userinfo.find(':');
        std::string password;
        if (!Unescape(userinfo.substr(0, colon), target.user) ||
            (colon != std::string::npos && !Unescape(userinfo.substr(colon + 1), password))) {
            problem = "the user or password in the URL has a broken %-escape";
            return std::nullopt;
        }
        if (colon != std::string::npos) {
            target.password = password;
        }
    }
    const size_t colon = authority.rfind(':');
    target.host = authority.substr(0, colon);
    if (colon != std::string::npos) {
        const std::string port = authority.substr(colon + 1);
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(port) == 0 || std::stoul(port) > kHighestPort) {
            problem = "the port in " + scheme + target.host + ":" + port + " is not 1 to 65535";
            return std::nullopt;
        }
        target.port = static_cast<unsigned>(std::stoul(port));
    }
    if (target.host.empty() || target.host.find_first_of(" /?#[]") != std::string::npos) {
        problem = "the URL names no host (ftp://HOST[:PORT]/PATH/)";
        return std::nullopt;
    }
    if (!Unescape(path, target.folder) || target.folder.find_first_of("\r\n") != std::string::npos ||
        target.folder.find('\0') != std::string::npos) {
        problem = "the path of the URL has a broken %-escape or a line break";
        return std::nullopt;
    }
    if (!target.folder.empty() && target.folder.back() != '/') {
        problem = "the URL names a folder: end it with '/' (" + scheme + target.host + "/" + target.folder + "/)";
        return std::nullopt;
    }
    return target;
}

}  // namespace varnel::deploy
