#include "FileChecks.h"

#include "RunProtocol.h"

#include "CpuCheck.h"
#include "ImportPolicy.h"

#include <llvm/BinaryFormat/COFF.h>
#include <llvm/Object/COFF.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace varnel::check {
namespace {

using llvm::object::COFFObjectFile;
using llvm::object::coff_section;

std::string hex(uint64_t value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%llX", static_cast<unsigned long long>(value));
    return buffer;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
    return text;
}

std::string sectionName(const coff_section& section) {
    std::string name(section.Name, strnlen(section.Name, sizeof section.Name));
    return name.empty() ? "(unnamed)" : name;
}

CheckResult moduleFormat(const PeModule& module) {
    if (module.kind != PeKind::Pe32I386) return CheckResult::fail("module-format", module.problem);
    if (!(module.coff->getCharacteristics() & llvm::COFF::IMAGE_FILE_DLL))
        return CheckResult::fail("module-format", "a PE32 i386 program, not a DLL (IMAGE_FILE_DLL is not set)");
    return CheckResult::pass("module-format");
}

CheckResult relocatable(const COFFObjectFile& coff) {
    std::vector<std::string> problems;
    if (!(coff.getPE32Header()->DLLCharacteristics &
          llvm::COFF::IMAGE_DLL_CHARACTERISTICS_DYNAMIC_BASE))
        problems.push_back("DYNAMIC_BASE is not set");
    if (coff.getCharacteristics() & llvm::COFF::IMAGE_FILE_RELOCS_STRIPPED)
        problems.push_back("its base relocations were stripped (RELOCS_STRIPPED)");
    else if (coff.base_relocs().empty())
        problems.push_back("it has no base relocations");
    if (problems.empty()) return CheckResult::pass("relocatable");
    return CheckResult::fail("relocatable",
                             joined(problems) + ": the host could load it only at " +
                                 hex(coff.getImageBase()));
}

CheckResult nxCompatible(const COFFObjectFile& coff) {
    std::vector<std::string> problems;
    if (!(coff.getPE32Header()->DLLCharacteristics & llvm::COFF::IMAGE_DLL_CHARACTERISTICS_NX_COMPAT))
        problems.push_back("NX_COMPAT is not set");
    for (const auto& sectionRef : coff.sections()) {
        const coff_section* section = coff.getCOFFSection(sectionRef);
        if ((section->Characteristics & llvm::COFF::IMAGE_SCN_MEM_WRITE) &&
            (section->Characteristics & llvm::COFF::IMAGE_SCN_MEM_EXECUTE))
            problems.push_back("section " + sectionName(*section) + " is both writable and executable");
    }
    if (problems.empty()) return CheckResult::pass("nx-compatible");
    return CheckResult::fail("nx-compatible", joined(problems));
}

struct ImportedDll {
    std::string name;
    std::vector<std::pair<std::string, std::optional<uint16_t>>> functions;  // name or ordinal
};

template <typename Directories>
void collectImports(const Directories& directories, std::vector<ImportedDll>& dlls,
                    std::vector<std::string>& unreadable) {
    for (const auto& directory : directories) {
        ImportedDll dll;
        llvm::StringRef name;
        if (llvm::Error error = directory.getName(name)) {
            unreadable.push_back("an import directory entry cannot be read (" + errorText(std::move(error)) + ")");
            continue;
        }
        dll.name = name.str();
        for (const auto& symbol : directory.imported_symbols()) {
            bool byOrdinal = false;
            if (llvm::Error error = symbol.isOrdinal(byOrdinal)) {
                unreadable.push_back("an import from " + escaped(dll.name) + " cannot be read (" +
                                     errorText(std::move(error)) + ")");
                continue;
            }
            if (byOrdinal) {
                uint16_t ordinal = 0;
                if (llvm::Error error = symbol.getOrdinal(ordinal)) {
                    unreadable.push_back("an import from " + escaped(dll.name) + " cannot be read (" +
                                         errorText(std::move(error)) + ")");
                    continue;
                }
                dll.functions.push_back({"", ordinal});
            } else {
                llvm::StringRef function;
                if (llvm::Error error = symbol.getSymbolName(function)) {
                    unreadable.push_back("an import from " + escaped(dll.name) + " cannot be read (" +
                                         errorText(std::move(error)) + ")");
                    continue;
                }
                dll.functions.push_back({function.str(), std::nullopt});
            }
        }
        dlls.push_back(std::move(dll));
    }
}

CheckResult imports(const COFFObjectFile& coff, SystemDlls& systemDlls) {
    std::vector<ImportedDll> dlls;
    std::vector<std::string> failures;
    collectImports(coff.import_directories(), dlls, failures);
    collectImports(coff.delay_import_directories(), dlls, failures);

    std::vector<std::string> warnings;
    for (const ImportedDll& dll : dlls) {
        // Names come from the file: shown escaped, so that none can break a line of the report.
        const std::string shown = escaped(dll.name);
        if (isRuntimeDll(dll.name)) {
            failures.push_back("imports " + shown +
                               ", a compiler's runtime or toolchain DLL that a console does not have");
            continue;
        }
        if (lowerCase(dll.name) != "kernel32.dll")
            warnings.push_back("imports " + shown + ", a DLL other than kernel32.dll that a console host may not offer");
        std::string problem;
        const DllExports* exports = systemDlls.exportsOf(dll.name, problem);
        if (exports == nullptr) {
            failures.push_back("imports " + shown + ": " + problem);
            continue;
        }
        for (const auto& [function, ordinal] : dll.functions) {
            if (ordinal && !exports->ordinals.count(*ordinal))
                failures.push_back("imports ordinal " + std::to_string(*ordinal) + " from " + shown +
                                   ", which " + shown + " does not export");
            else if (!ordinal && !exports->names.count(function))
                failures.push_back("imports " + escaped(function) + " from " + shown + ", which " + shown +
                                   " does not export");
        }
    }
    if (!failures.empty()) {
        std::vector<std::string> all = failures;
        all.insert(all.end(), warnings.begin(), warnings.end());
        return CheckResult::fail("imports", joined(all));
    }
    if (!warnings.empty()) return CheckResult::warn("imports", joined(warnings));
    return CheckResult::pass("imports");
}

CheckResult sections(const COFFObjectFile& coff) {
    const uint64_t fileSize = coff.getData().size();
    struct Range {
        std::string name;
        uint64_t begin, end;
    };
    std::vector<Range> fileRanges, imageRanges;
    std::vector<std::string> problems;
    const uint64_t headersEnd = coff.getPE32Header()->SizeOfHeaders;
    for (const auto& sectionRef : coff.sections()) {
        const coff_section* section = coff.getCOFFSection(sectionRef);
        const std::string name = sectionName(*section);
        const uint64_t rawBegin = section->PointerToRawData;
        const uint64_t rawEnd = rawBegin + section->SizeOfRawData;
        if (section->SizeOfRawData != 0) {
            if (rawEnd > fileSize)
                problems.push_back("section " + escaped(name) + "'s data (file offsets " + hex(rawBegin) + "-" +
                                   hex(rawEnd) + ") runs past the end of the file (" + hex(fileSize) + ")");
            if (rawBegin < headersEnd)
                problems.push_back("section " + escaped(name) + "'s data overlaps the headers");
            fileRanges.push_back({name, rawBegin, rawEnd});
        }
        const uint64_t virtualSize = section->VirtualSize != 0 ? section->VirtualSize : section->SizeOfRawData;
        imageRanges.push_back({name, section->VirtualAddress, section->VirtualAddress + virtualSize});
    }
    auto overlaps = [&problems](std::vector<Range>& ranges, const char* what) {
        std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
        for (size_t i = 1; i < ranges.size(); ++i)
            if (ranges[i].begin < ranges[i - 1].end)
                problems.push_back("sections " + escaped(ranges[i - 1].name) + " and " + escaped(ranges[i].name) +
                                   " overlap in the " + what);
    };
    overlaps(fileRanges, "file");
    overlaps(imageRanges, "image");
    if (problems.empty()) return CheckResult::pass("sections");
    return CheckResult::fail("sections", joined(problems));
}

CheckResult cpu(const COFFObjectFile& coff) {
    const CpuScan scan = scanModule(coff);
    if (scan.executableSections == 0) return CheckResult::fail("cpu", "the module has no executable section");
    if (scan.clean()) return CheckResult::pass("cpu");
    return CheckResult::fail("cpu", summarize(scan, kCpuFindingsShown) + " (addresses are RVAs)");
}

CheckResult factoryExport(const COFFObjectFile& coff, bool& bindable) {
    std::optional<uint32_t> byName, byOrdinal;
    bool forwarded = false;
    for (const auto& entry : coff.export_directories()) {
        uint32_t ordinal = 0, rva = 0;
        llvm::StringRef name;
        bool isForwarder = false;
        if (llvm::Error error = entry.getOrdinal(ordinal)) { llvm::consumeError(std::move(error)); continue; }
        if (llvm::Error error = entry.getExportRVA(rva)) { llvm::consumeError(std::move(error)); continue; }
        if (llvm::Error error = entry.getSymbolName(name)) llvm::consumeError(std::move(error));
        if (llvm::Error error = entry.isForwarder(isForwarder)) llvm::consumeError(std::move(error));
        if (rva == 0) continue;  // an unused slot of the address table
        if (name == kFactoryName) { byName = rva; forwarded |= isForwarder; }
        if (ordinal == kFactoryOrdinal) { byOrdinal = rva; forwarded |= isForwarder; }
    }
    bindable = false;
    std::vector<std::string> problems;
    if (!byName) problems.push_back(std::string("no export named ") + kFactoryName);
    if (!byOrdinal) problems.push_back("no export with ordinal " + std::to_string(kFactoryOrdinal));
    if (byName && byOrdinal && *byName != *byOrdinal)
        problems.push_back(std::string(kFactoryName) + " (RVA " + hex(*byName) + ") and ordinal " +
                           std::to_string(kFactoryOrdinal) + " (RVA " + hex(*byOrdinal) +
                           ") are different functions");
    if (forwarded) problems.push_back("the factory is forwarded to another DLL");
    if (!problems.empty()) return CheckResult::fail("factory-export", joined(problems));
    bindable = true;
    return CheckResult::pass("factory-export");
}

CheckResult tls(const COFFObjectFile& coff) {
    const llvm::object::coff_tls_directory32* directory = coff.getTLSDirectory32();
    if (directory == nullptr || directory->AddressOfCallBacks == 0) return CheckResult::pass("tls");
    std::vector<std::string> callbacks;
    uint64_t address = directory->AddressOfCallBacks;
    constexpr size_t kMostCallbacksRead = 64;
    for (size_t i = 0; i < kMostCallbacksRead; ++i, address += 4) {
        uintptr_t pointer = 0;
        if (address < coff.getImageBase()) break;
        if (llvm::Error error = coff.getRvaPtr(static_cast<uint32_t>(address - coff.getImageBase()), pointer)) {
            llvm::consumeError(std::move(error));
            return CheckResult::fail("tls", "the TLS callback list at VA " + hex(directory->AddressOfCallBacks) +
                                                " lies outside the file");
        }
        uint32_t callback = 0;
        std::memcpy(&callback, reinterpret_cast<const void*>(pointer), sizeof callback);
        if (callback == 0) break;
        callbacks.push_back("VA " + hex(callback));
    }
    if (callbacks.empty()) return CheckResult::pass("tls");
    std::string list;
    for (const std::string& callback : callbacks) list += (list.empty() ? "" : ", ") + callback;
    return CheckResult::warn("tls", std::to_string(callbacks.size()) +
                                        (callbacks.size() == 1 ? " TLS callback" : " TLS callbacks") + " (" +
                                        list + "), which a console host's loader may not run");
}

}  // namespace

FileCheckResults runFileChecks(const PeModule& module, SystemDlls& systemDlls) {
    FileCheckResults out;
    out.results.push_back(moduleFormat(module));
    if (out.results.front().status == Status::Fail) {
        const std::string reason = "not checked: " + out.results.front().reason;
        for (size_t i = 1; i < kFileCheckIds.size(); ++i)
            out.results.push_back(CheckResult::fail(std::string(kFileCheckIds[i]), reason));
        out.cannotRun = "the module is no PE32 DLL for i386";
        return out;
    }
    const COFFObjectFile& coff = *module.coff;
    bool bindable = false;
    out.loadable = true;
    out.results.push_back(relocatable(coff));
    out.results.push_back(nxCompatible(coff));
    out.results.push_back(imports(coff, systemDlls));
    out.results.push_back(sections(coff));
    out.results.push_back(cpu(coff));
    out.results.push_back(factoryExport(coff, bindable));
    out.results.push_back(tls(coff));
    if (!bindable) out.cannotRun = std::string("the module exports no ") + kFactoryName + " both by name and as ordinal 1";
    return out;
}

}  // namespace varnel::check
