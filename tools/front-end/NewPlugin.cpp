/*
 * Copies the template folder file by file into a new project, rewriting the template's class name
 * in file names and text, and its include guard in text. The name and the target folder are
 * checked before anything is created, so those refusals leave the disk as it was. Then the folder
 * is made, the template listed, each file read whole, rewritten and saved, and the build commands
 * printed. A failure ends the work at once with an error and leaves what was already made.
 */
#include "NewPlugin.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "ExitStatus.h"
#include "FrontEndError.h"

namespace varnel::front {

namespace {

const char kTemplateName[] = "FrameFlasher";
const char kTemplateGuard[] = "FRAME_FLASHER";

// Only ASCII letters and digits pass, so the name can stand unescaped in a C++ identifier, a file
// name and a macro.
bool IsClassName(const std::string& name) {
    if (name.empty() || !std::isupper(static_cast<unsigned char>(name[0]))) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

// FrameFlasher's guard, FRAME_FLASHER: an underscore where a capital follows a small letter or digit.
std::string GuardOf(const std::string& name) {
    std::string guard;
    // Eq3Band gives EQ3_BAND; a run of capitals is not split, so MIDIGate gives MIDIGATE.
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (i > 0 && std::isupper(c) &&
            (std::islower(static_cast<unsigned char>(name[i - 1])) ||
             std::isdigit(static_cast<unsigned char>(name[i - 1]))))
            guard += '_';
        guard += static_cast<char>(std::toupper(c));
    }
    return guard;
}

std::string ReplacedAll(std::string text, const std::string& from, const std::string& to) {
    // The search goes on after the inserted text, so a name that holds the searched one, such as
    // MyFrameFlasher, is not replaced again without end. The searched text must not be empty.
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// The entries of a folder, but . and ..; false when it cannot be read.
bool Entries(const std::string& folder, std::vector<std::string>& names) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return true;
}

bool MakeFolders(const std::string& path) {
    // For a/b/c this tries a, a/b and a/b/c; searching from 1 skips the leading slash of an
    // absolute path.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        struct stat status {};
        if (!part.empty() && ::stat(part.c_str(), &status) != 0 && ::mkdir(part.c_str(), 0777) != 0) return false;
        if (slash == std::string::npos) break;
    }
    // The loop accepts a part that exists even if it is a plain file, so the whole path must still
    // prove to be a folder.
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

int NewPlugin(const Layout& layout, const std::string& folder, const std::string& name, const std::string& usage) {
    if (!IsClassName(name))
        return Error(host::kExitUsage,
                     "--name " + name + " is not a class name (a capital letter, then letters and digits); " + usage);
    struct stat status {};
    std::vector<std::string> present;
    // A path that does not exist yet or an empty folder is accepted; Entries runs only once the
    // path is known to be a folder.
    if (::stat(folder.c_str(), &status) == 0 &&
        (!S_ISDIR(status.st_mode) || !Entries(folder, present) || !present.empty()))
        return Error(host::kExitUsage, folder + " exists and is not empty; name a new folder");
    if (!MakeFolders(folder)) return Error(host::kExitCannotOpen, "cannot create " + folder);
    std::vector<std::string> files;
    if (!Entries(layout.templateDir, files))
        return Error(host::kExitCannotOpen, "cannot read the template " + layout.templateDir);
    const std::string guard = GuardOf(name);
    for (const std::string& file : files) {
        std::ifstream in(layout.templateDir + "/" + file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        std::ofstream out(folder + "/" + ReplacedAll(file, kTemplateName, name), std::ios::binary | std::ios::trunc);
        out << ReplacedAll(ReplacedAll(text.str(), kTemplateName, name), kTemplateGuard, guard);
        // Closing flushes the buffered text, so a write that fails late, as on a full disk, shows
        // in the state tested next.
        out.close();
        if (!in || !out) return Error(host::kExitCannotOpen, "cannot write into " + folder);
    }
    std::cout << folder << ": the plug-in " << name << ". Build it and check it:\n";
    if (layout.installed) {
        std::cout << "  cmake -S '" << folder << "' -B '" << folder << "/build' --toolchain '" << layout.toolchains
                  << "/i686-pc-windows-msvc-clang.cmake' \\\n"
                  << "      -DCMAKE_PREFIX_PATH='" << layout.sdkPrefix << "'\n";
    } else {
        std::cout << "  make install PREFIX=DIR    # in this source tree: the SDK that find_package(Varnel) finds\n"
                  << "  cmake -S '" << folder << "' -B '" << folder
                  << "/build' --toolchain DIR/share/varnel/cmake/toolchains/i686-pc-windows-msvc-clang.cmake \\\n"
                  << "      -DCMAKE_PREFIX_PATH=DIR\n";
    }
    std::cout << "  cmake --build '" << folder << "/build' && ctest --test-dir '" << folder
              << "/build' --output-on-failure\n";
    return 0;
}

}  // namespace varnel::front
