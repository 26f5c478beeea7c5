#include "CheckInputs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace varnel::check {

namespace {

// Makes the folder and any missing folder above it, as mkdir -p does.
bool MakeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    return IsFolder(path);
}

}  // namespace

bool IsFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool IsFile(const std::string& path, int mode) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), mode) == 0;
}

// The plug-ins a list of files and folders names: each file as given, and every file of a folder
// whose name ends in ".dll" (in any case), in the order of their names; an error for a folder
// that cannot be read or holds none.
std::optional<std::string> ExpandPlugins(const std::vector<std::string>& given, std::vector<std::string>& plugins) {
    for (const std::string& path : given) {
        if (!IsFolder(path)) {
            plugins.push_back(path);
            continue;
        }
        DIR* folder = ::opendir(path.c_str());
        if (folder == nullptr) return "cannot read the folder " + path + ": " + std::strerror(errno);
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(folder)) {
            std::string name = entry->d_name;
            std::string lower = name;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const std::string whole = path + (path.back() == '/' ? "" : "/") + name;
            if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".dll") == 0 && !IsFolder(whole))
                names.push_back(whole);
        }
        ::closedir(folder);
        if (names.empty()) return "the folder " + path + " holds no .dll file";
        std::sort(names.begin(), names.end());
        plugins.insert(plugins.end(), names.begin(), names.end());
    }
    return std::nullopt;
}

// Each plug-in's transcripts folder: DIR itself for one plug-in, DIR/<file name> for each of
// several (".2", ".3" after a name that came before), made when missing; the folders' whole paths,
// as the simulator runs elsewhere (under Wine), or the error.
std::optional<std::string> TranscriptFolders(const std::string& folder, const std::vector<std::string>& plugins,
                                             std::vector<std::string>& folders) {
    std::vector<std::string> wanted;
    for (const std::string& plugin : plugins) {
        if (folder.empty() || plugins.size() == 1) {
            wanted.push_back(folder);
            continue;
        }
        const std::string name = plugin.substr(plugin.rfind('/') + 1);
        std::string chosen = folder + "/" + name;
        for (unsigned k = 2; std::find(wanted.begin(), wanted.end(), chosen) != wanted.end(); ++k)
            chosen = folder + "/" + name + "." + std::to_string(k);
        wanted.push_back(chosen);
    }
    for (const std::string& one : wanted) {
        if (one.empty()) {
            folders.emplace_back();
            continue;
        }
        if (!MakeFolders(one) || ::access(one.c_str(), W_OK) != 0)
            return "the transcripts folder " + one + " cannot be made or written: " + std::strerror(errno);
        char* whole = ::realpath(one.c_str(), nullptr);
        if (whole == nullptr) return "the transcripts folder " + one + " cannot be read";
        folders.emplace_back(whole);
        std::free(whole);
    }
    return std::nullopt;
}

}  // namespace varnel::check
