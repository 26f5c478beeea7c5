// libFuzzer target for the checking tools' PE layer: every input is opened as a module and read by
// each table reader, the module description, the CPU check and every file check (against the
// system folder VARNEL_FUZZ_SYSTEM_DLLS names, or none), as the tools read a file. Only a crash, a
// sanitizer report or a hang (libFuzzer's -timeout) is a finding.
#include "CpuCheck.h"
#include "FileChecks.h"
#include "ModuleDescription.h"
#include "PeModule.h"
#include "PeTables.h"

#include <llvm/Support/MemoryBuffer.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace varnel::check;
    using namespace varnel::pe;
    const llvm::StringRef bytes(reinterpret_cast<const char*>(data), size);
    const LoaderHeaders headers = ReadLoaderHeaders(bytes);
    if (headers.kind == HeaderKind::I386Dll || headers.kind == HeaderKind::NotDll) {
        (void)FindSectionPastEnd(headers, size);
        (void)SectionTableRefusal(headers, size);
    }
    const PeModule module = OpenPeBytes(llvm::MemoryBuffer::getMemBufferCopy(bytes));
    static SystemDlls systemDlls(std::getenv("VARNEL_FUZZ_SYSTEM_DLLS") ? std::getenv("VARNEL_FUZZ_SYSTEM_DLLS") : "");
    if (module.kind != PeKind::Unreadable) (void)RunFileChecks(module, systemDlls);
    if (module.kind != PeKind::Pe32I386) return 0;
    const llvm::object::COFFObjectFile& coff = *module.coff;
    std::ostringstream description;
    (void)WriteDescription(description, "fuzz", coff);
    const ExportTable exports = ReadExports(coff);
    (void)FindExportByName(exports, "LoaderPluginFactory");
    (void)NameOrderProblem(exports);
    (void)ReadImports(coff, true);
    (void)ReadTlsCallbacks(coff);
    (void)ReadBaseRelocations(coff);
    (void)ReadDebugDirectory(coff);
    (void)ReadLoadingFlags(coff);
    (void)ScanModule(coff);
    return 0;
}
