/*
 * Tells what a system DLL exports by finding its file in the one folder and reading its export
 * table. ExportsOf calls Find at the first request for a name and caches the outcome under the
 * lower-case name, failures included, so later requests do not touch the disk.
 */
#include "SystemDlls.h"

#include "ImportPolicy.h"
#include "PeModule.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

namespace varnel::check {

using pe::ExportedSymbol;
using pe::ExportTable;
using pe::OpenPeModule;
using pe::PeModule;
using pe::ReadExports;

std::optional<std::string> SystemDlls::Find(const std::string& dllName, std::string& problem) const {
    const std::string wanted = LowerCase(dllName);
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(folder_.c_str()), ::closedir);
    if (!folder) return std::nullopt;
    // The folder is listed rather than the path opened, because the file system may tell case
    // apart: "KERNEL32.dll" must find "kernel32.dll".
    while (const dirent* entry = ::readdir(folder.get())) {
        if (LowerCase(entry->d_name) != wanted) continue;
        const std::string path = folder_ + "/" + entry->d_name;
        struct stat status {};
        // lstat describes a link itself, where stat would follow it and hide that it is one.
        if (::lstat(path.c_str(), &status) != 0) continue;
        if (S_ISREG(status.st_mode)) return path;
        // Only the folder's own files count: a link could name a DLL from anywhere.
        problem = dllName + " in the system folder is " +
                  (S_ISLNK(status.st_mode) ? "a symbolic link, which the check does not follow" : "not a file");
        return std::nullopt;
    }
    problem = dllName + " is not among the system DLLs";
    return std::nullopt;
}

const DllExports* SystemDlls::ExportsOf(const std::string& dllName, std::string& problem) {
    const std::string key = LowerCase(dllName);
    auto cached = cache_.find(key);
    if (cached == cache_.end()) {
        std::optional<DllExports> exports;
        // This local hides the parameter. The caller's `problem` is set from problems_ further
        // down, for first and repeated requests alike.
        std::string problem;
        const std::optional<std::string> path = Find(dllName, problem);
        if (!path) {
            problems_[key] = problem;
        } else if (PeModule module = OpenPeModule(*path); module.coff == nullptr) {
            problems_[key] = dllName + " in the system folder is " + module.problem;
        } else {
            // A DLL that exports nothing still gets an entry with empty sets, which keeps it apart
            // from a failure.
            exports.emplace();
            const ExportTable table = ReadExports(*module.coff);
            for (const ExportedSymbol& symbol : table.symbols) exports->ordinals.insert(symbol.ordinal);
            // Every name, also the second of two for one function.
            for (const auto& name : table.names) exports->names.insert(name.first);
        }
        cached = cache_.emplace(key, std::move(exports)).first;
    }
    if (!cached->second) {
        problem = problems_[key];
        return nullptr;
    }
    // Map entries do not move when others are added, so the pointer stays valid as long as this
    // SystemDlls lives.
    return &*cached->second;
}

}  // namespace varnel::check
