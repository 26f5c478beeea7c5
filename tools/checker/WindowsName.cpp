/*
 * Judges a path part by part between its slashes, and for one that fails makes a symbolic link in
 * a fresh temporary folder. The constructor sets folder_ only once the link exists. The destructor
 * goes by that, so an unlinked path is left untouched.
 */
#include "WindowsName.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace varnel::check {

namespace {

const char kLinkName[] = "plugin.dll";

}  // namespace

bool WindowsCanSpell(const std::string& path) {
    size_t begin = 0;
    while (begin <= path.size()) {
        size_t end = path.find('/', begin);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(begin, end - begin);
        // Unsigned, so that a UTF-8 byte such as 0xC3 is not negative and refused as a control
        // character.
        for (unsigned char c : part) {
            if (c < 0x20 || std::strchr("\"*:<>?|\\", c) != nullptr) return false;
        }
        if (!part.empty() && part != "." && part != ".." && (part.back() == '.' || part.back() == ' ')) return false;
        begin = end + 1;
    }
    return true;
}

SpellableLink::SpellableLink(const std::string& path) : path_(path) {
    if (WindowsCanSpell(path)) return;
    // The link lies in another folder, where a relative target would lead elsewhere, so it needs
    // the absolute path.
    char* target = ::realpath(path.c_str(), nullptr);
    if (target == nullptr) return;  // Missing: the simulator says so under the name as typed.
    const char* temporary = ::getenv("TMPDIR");
    std::string pattern =
        std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") + "/varnel-name.XXXXXX";
    std::vector<char> folder(pattern.begin(), pattern.end());
    folder.push_back('\0');
    if (::mkdtemp(folder.data()) != nullptr && WindowsCanSpell(folder.data())) {
        std::string link = std::string(folder.data()) + "/" + kLinkName;
        if (::symlink(target, link.c_str()) == 0) {
            // Set together, after the link succeeded; on failure path_ keeps the path as typed.
            folder_ = folder.data();
            path_ = link;
        } else {
            ::rmdir(folder.data());
        }
    }
    ::free(target);
}

SpellableLink::~SpellableLink() {
    if (folder_.empty()) return;
    ::unlink(path_.c_str());
    ::rmdir(folder_.c_str());
}

}  // namespace varnel::check
