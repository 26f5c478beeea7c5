/*
 * Reads a module into memory, sorts it by its PE headers, compares its sections with the file's
 * size, then resolves its imports one by one. Each fault ends the worker through a function that
 * does not return, so reaching the next check means the earlier ones passed. The parsed headers
 * feed both the section check and the import walk, so they come first. The walk calls back for
 * each import and carries one record along, which keeps the last DLL open so that neighbouring
 * imports share its handle.
 */
#include "PreloadCheck.h"

#include "ExitStatus.h"
#include "Files.h"
#include "PeImage.h"
#include "Text.h"
#include "Utf.h"
#include "Win32Api.h"
#include "WorkerReport.h"

namespace {

// Plug-ins are small; anything larger is not read whole.
const uint32_t kMaxModuleBytes = 64u << 20;
const uint32_t kErrorFileNotFound = 2;
const uint32_t kErrorPathNotFound = 3;

// Callers rely on this never returning: they go on to use the file's bytes, the DLL handle or the
// function address as though the check had passed.
[[noreturn]] void Refuse(ExitStatus status, const char* path, LineBuffer& what) {
    LineBuffer message;
    message.Quoted(path).Text(": ").Text(what.Data());
    ReportFailure(status, message.Data());
}

// Resolves each imported function against its DLL as found from the module's folder or the
// system's, without running any DLL's entry function.
struct ImportCheck {
    const char* folder;       // The module's folder, with its trailing separator.
    char dll[260];            // The DLL being looked at, and its handle.
    ModuleHandle module;
    // Set when the handle came from LoadLibrary and so must be freed. GetModuleHandleW adds no
    // reference, and freeing its handle would drop one that belongs to other code.
    bool loadedHere;
    const char* path;
};

// Tries a DLL the worker already has loaded, then the one in the module's folder, then the
// system's own search by bare name. The static buffers are shared between calls, so this must not
// run on two threads at once.
ModuleHandle OpenDll(ImportCheck& check, const char* dll) {
    static char candidate[4096];
    uint32_t length = 0;
    TextCopy(candidate, sizeof(candidate), check.folder);
    length = TextLength(candidate);
    TextCopy(candidate + length, sizeof(candidate) - length, dll);
    static char16_t wide[kMaxPathUnits];
    if (Utf8ToUtf16(dll, wide, kMaxPathUnits) >= 0) {
        ModuleHandle loaded = GetModuleHandleW(wide);
        if (loaded != nullptr) {
            check.loadedHere = false;
            return loaded;
        }
    }
    check.loadedHere = true;
    // With this flag Windows maps the DLL but neither calls its entry function nor loads the DLLs
    // it imports in turn, so only the module's direct imports are looked at.
    ModuleHandle beside = LoadLibraryUtf8(candidate, kDontResolveDllReferences);
    return beside != nullptr ? beside : LoadLibraryUtf8(dll, kDontResolveDllReferences);
}

// Does no harm when nothing is open. Clearing the name makes the next import open its DLL afresh
// instead of matching a closed one.
void CloseDll(ImportCheck& check) {
    if (check.module != nullptr && check.loadedHere) {
        FreeLibrary(check.module);
    }
    check.module = nullptr;
    check.dll[0] = '\0';
}

// Imports of f and g from A, then h from B, open A once and close it when B begins. It returns
// true because a failed import never gets as far as the return.
bool CheckImport(void* context, const PeImport& import) {
    ImportCheck& check = *static_cast<ImportCheck*>(context);
    if (!TextEqual(check.dll, import.dll)) {
        CloseDll(check);
        TextCopy(check.dll, sizeof(check.dll), import.dll);
        check.module = OpenDll(check, import.dll);
        if (check.module == nullptr) {
            // Read before anything else can replace the thread's last error.
            uint32_t error = GetLastError();
            LineBuffer what;
            what.Text("the Windows loader would refuse the module: the DLL it imports, ").Quoted(import.dll);
            what.Text(", is missing (Windows error ").Decimal(error).Char(')');
            Refuse(kExitLoadFailed, check.path, what);
        }
    }
    // An import without a name is looked up by its ordinal.
    void* function = GetProcAddress(check.module, import.function != nullptr ? import.function
                                                                              : OrdinalName(import.ordinal));
    if (function == nullptr) {
        LineBuffer what;
        what.Text("the Windows loader would refuse the module: ").Quoted(import.dll).Text(" has no ");
        if (import.function != nullptr) {
            what.Text("function ").Quoted(import.function);
        } else {
            what.Text("ordinal ").Decimal(import.ordinal);
        }
        what.Text(", which the module imports (Windows error 127)");
        CloseDll(check);
        Refuse(kExitLoadFailed, check.path, what);
    }
    return true;
}

}  // namespace

void CheckModuleBeforeLoading(const char* path) {
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    uint32_t error = ReadWholeFile(path, kMaxModuleBytes, &bytes, &size);
    LineBuffer what;
    if (error != 0) {
        what.Text(error == kErrorFileNotFound || error == kErrorPathNotFound ? "no such file" : "cannot be read");
        what.Text(" (Windows error ").Decimal(error).Char(')');
        Refuse(kExitCannotOpen, path, what);
    }
    PeFile pe;
    // Only I386Dll leaves the switch; the other cases end in Refuse, so none runs on into the
    // next.
    switch (ReadPeFile(bytes, size, &pe)) {
    case PeKind::NotPe:
        what.Text("not a Windows module");
        Refuse(kExitNotA32BitDll, path, what);
    case PeKind::NotI386:
        what.Text("not a 32-bit x86 module");
        Refuse(kExitNotA32BitDll, path, what);
    case PeKind::NotDll:
        what.Text("a program, not a DLL");
        Refuse(kExitNotA32BitDll, path, what);
    case PeKind::Damaged:
        what.Text("the Windows loader would refuse the module: its headers are cut short or damaged");
        Refuse(kExitLoadFailed, path, what);
    case PeKind::I386Dll:
        break;
    }
    PeSectionHeader section;
    if (FindSectionPastEnd(bytes, size, pe, &section)) {
        // A section name that fills its field has no terminator, as ".textbss" does with 8
        // characters, so the copy has one more byte that stays zero.
        char name[sizeof(section.name) + 1] = {};
        for (uint32_t i = 0; i < sizeof(section.name); ++i) {
            name[i] = section.name[i];
        }
        what.Text("the Windows loader would refuse the module: its section ").Quoted(name);
        what.Text(" lies past the end of the file (data at ").Hex(section.rawOffset, 1).Text(", ");
        what.Decimal(section.rawSize).Text(" bytes; the file has ").Decimal(size).Text(" bytes)");
        Refuse(kExitLoadFailed, path, what);
    }

    static char folder[4096];
    TextCopy(folder, sizeof(folder), path);
    uint32_t cut = 0;
    // Keeps everything up to the last separator of either kind: "a\b/c.dll" gives cut 4 and leaves
    // "a\b/". A bare file name leaves the folder empty.
    for (uint32_t i = 0; folder[i] != '\0'; ++i) {
        if (folder[i] == '\\' || folder[i] == '/') {
            cut = i + 1;
        }
    }
    folder[cut] = '\0';
    ImportCheck check = {folder, {}, nullptr, false, path};
    PeImportWalk walk = WalkPeImports(bytes, size, pe, CheckImport, &check);
    // The walk closes a DLL only when the next one begins, so the last is still open here.
    CloseDll(check);
    if (walk == PeImportWalk::Damaged) {
        what.Text("the Windows loader would refuse the module: its import table is damaged");
        Refuse(kExitLoadFailed, path, what);
    }
    VirtualFree(bytes, 0, kMemRelease);
}
