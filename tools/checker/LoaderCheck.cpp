#include "LoaderCheck.h"

#include "ImportPolicy.h"
#include "PeModule.h"
#include "Text.h"

#include <llvm/Support/MemoryBuffer.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace varnel::check {

using pe::DirectoryDamage;
using pe::FindDirectoryDamage;
using pe::HeaderKind;
using pe::ImportedDll;
using pe::ImportedFunction;
using pe::ImportTable;
using pe::LoaderHeaders;
using pe::NotRegularFile;
using pe::ReadImports;
using pe::ReadLoaderHeaders;
using pe::SectionTableRefusal;
namespace {

// The Windows errors that the simulator names for a file it cannot open or a DLL it cannot find.
constexpr unsigned kErrorFileNotFound = 2;
constexpr unsigned kErrorPathNotFound = 3;
constexpr unsigned kErrorAccessDenied = 5;
constexpr unsigned kErrorModuleNotFound = 126;
constexpr unsigned kErrorProcedureNotFound = 127;

// The DLLs in which Windows implements the API sets a module may import.
constexpr const char* kApiSetHosts[] = {"kernelbase.dll", "kernel32.dll", "ntdll.dll", "ucrtbase.dll", "advapi32.dll"};

constexpr const char* kRefused = "the Windows loader would refuse the module: ";

LoaderVerdict Refuse(int status, std::string reason) { return {status, std::move(reason)}; }

// The Windows error for a file that cannot be opened: a missing folder is "path not found".
unsigned OpenError(const std::string& path, int error) {
    if (error != ENOENT && error != ENOTDIR) return kErrorAccessDenied;
    const size_t slash = path.find_last_of('/');
    struct stat status {};
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    return ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) ? kErrorFileNotFound : kErrorPathNotFound;
}

// The exports Windows binds a DLL's imports against: the DLL's own, or, for an API set
// (api-ms-win-...), a contract that Windows resolves to the DLLs that implement it, theirs (unless
// the folder holds a DLL of the API set's own name). Empty when there are none.
std::vector<const DllExports*> ResolvedExports(const std::string& dll, SystemDlls& systemDlls, std::string& problem) {
    if (const DllExports* exports = systemDlls.ExportsOf(dll, problem)) return {exports};
    std::vector<const DllExports*> hosts;
    if (!IsApiSet(dll)) return hosts;
    for (const char* host : kApiSetHosts) {
        std::string ignored;
        if (const DllExports* exports = systemDlls.ExportsOf(host, ignored)) hosts.push_back(exports);
    }
    return hosts;
}

LoaderVerdict CheckImports(const llvm::object::COFFObjectFile& coff, SystemDlls& systemDlls) {
    // The loader binds the import directory at load time; delay-load imports wait for their call.
    const ImportTable table = ReadImports(coff, false);
    if (!table.problems.empty()) return Refuse(kExitLoadFailed, std::string(kRefused) + table.problems.front());
    for (const ImportedDll& dll : table.dlls) {
        std::string problem;
        const std::vector<const DllExports*> exports = ResolvedExports(dll.name, systemDlls, problem);
        if (exports.empty())
            return Refuse(kExitLoadFailed, std::string(kRefused) + "the DLL it imports, " + Quoted(dll.name) +
                                               ", is missing (Windows error " + std::to_string(kErrorModuleNotFound) +
                                               ")");
        for (const ImportedFunction& function : dll.functions) {
            const bool found = std::any_of(exports.begin(), exports.end(), [&function](const DllExports* candidate) {
                return function.ordinal ? candidate->ordinals.count(*function.ordinal) != 0
                                        : candidate->names.count(function.name) != 0;
            });
            if (found) continue;
            const std::string what =
                function.ordinal ? "ordinal " + std::to_string(*function.ordinal) : "function " + Quoted(function.name);
            return Refuse(kExitLoadFailed, std::string(kRefused) + Quoted(dll.name) + " has no " + what +
                                               ", which the module imports (Windows error " +
                                               std::to_string(kErrorProcedureNotFound) + ")");
        }
    }
    return {};
}

}  // namespace

LoaderVerdict CheckAsWindowsLoader(const std::string& path, SystemDlls& systemDlls) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return Refuse(kExitCannotOpen, "cannot be read (Windows error " + std::to_string(kErrorAccessDenied) + ")");
    // A FIFO, a device or a socket is refused before anything opens it, which could wait for ever.
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        return Refuse(kExitCannotOpen, "cannot be read: " + NotRegularFile(status.st_mode) + " (Windows error " +
                                           std::to_string(kErrorAccessDenied) + ")");
    llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> file =
        llvm::MemoryBuffer::getFile(path, /*IsText=*/false, /*RequiresNullTerminator=*/false);
    if (!file) {
        const unsigned error = OpenError(path, file.getError().value());
        return Refuse(kExitCannotOpen, std::string(error == kErrorAccessDenied ? "cannot be read" : "no such file") +
                                           " (Windows error " + std::to_string(error) + ")");
    }
    const llvm::StringRef bytes = (*file)->getBuffer();
    const LoaderHeaders headers = ReadLoaderHeaders(bytes);
    switch (headers.kind) {
        case HeaderKind::NotPe: return Refuse(kExitNotA32BitDll, "not a Windows module");
        case HeaderKind::NotI386: return Refuse(kExitNotA32BitDll, "not a 32-bit x86 module");
        case HeaderKind::NotDll: return Refuse(kExitNotA32BitDll, "a program, not a DLL");
        case HeaderKind::Damaged:
            return Refuse(kExitLoadFailed, std::string(kRefused) + "its headers are cut short or damaged");
        case HeaderKind::I386Dll: break;
    }
    const std::string sections = SectionTableRefusal(headers, bytes.size());
    if (!sections.empty()) return Refuse(kExitLoadFailed, std::string(kRefused) + sections);
    llvm::Expected<std::unique_ptr<llvm::object::COFFObjectFile>> coff =
        llvm::object::COFFObjectFile::create((*file)->getMemBufferRef());
    if (!coff) {
        llvm::consumeError(coff.takeError());
        const std::optional<DirectoryDamage> damage = FindDirectoryDamage(headers, bytes);
        return Refuse(kExitLoadFailed,
                      std::string(kRefused) + (damage ? damage->problem : "its headers are cut short or damaged"));
    }
    return CheckImports(**coff, systemDlls);
}

std::string RefusalMessage(const std::string& path, const LoaderVerdict& verdict) {
    return Quoted(path) + ": " + verdict.reason;
}

}  // namespace varnel::check
