// The system DLLs that a plug-in may import from, read from one folder (here the Wine prefix's
// drive_c/windows/system32) and nothing else: no search path, no side-by-side folder, no symbolic
// link; a forwarded export counts as exported, without reading the DLL it forwards to.
//
// The `imports` check and the check as the Windows loader share one SystemDlls, which reads each
// DLL's export table once.
#ifndef VARNEL_CHECKER_SYSTEM_DLLS_H
#define VARNEL_CHECKER_SYSTEM_DLLS_H

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace varnel::check {

struct DllExports {
    std::set<std::string> names;
    std::set<uint32_t> ordinals;
};

class SystemDlls {
public:
    explicit SystemDlls(std::string folder) : folder_(std::move(folder)) {}

    // Whether there is a folder to read: a check with no Wine prefix (--engine console on a
    // machine without Wine) has none, and cannot say what Windows exports.
    bool Given() const { return !folder_.empty(); }

    // The exports of the DLL of this name (matched case-insensitively in the folder), or nothing
    // with `problem` set when it is not there or is no PE image.
    const DllExports* ExportsOf(const std::string& dllName, std::string& problem);

private:
    std::optional<std::string> Find(const std::string& dllName, std::string& problem) const;

    std::string folder_;
    std::map<std::string, std::optional<DllExports>> cache_;  // by lower-case name
    std::map<std::string, std::string> problems_;
};

}  // namespace varnel::check

#endif  // VARNEL_CHECKER_SYSTEM_DLLS_H
