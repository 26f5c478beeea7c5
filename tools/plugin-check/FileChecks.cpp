#include "FileChecks.h"

#include "Text.h"

#include "CpuCheck.h"
#include "ImportPolicy.h"

#include "CheckTable.h"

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

std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
    return text;
}

std::string ShownSectionName(const coff_section& section) {
    const std::string name = SectionName(section);
    return name.empty() ? "(unnamed)" : name;
}

CheckResult ModuleFormat(const PeModule& module) {
    if (module.kind != PeKind::Pe32I386) return CheckResult::Fail("module-format", module.problem);
    if (!(module.coff->getCharacteristics() & llvm::COFF::IMAGE_FILE_DLL))
        return CheckResult::Fail("module-format", "a PE32 i386 program, not a DLL (IMAGE_FILE_DLL is not set)");
    return CheckResult::Pass("module-format");
}

CheckResult Relocatable(const COFFObjectFile& coff) {
    const LoadingFlags flags = ReadLoadingFlags(coff);
    std::vector<std::string> problems;
    if (!flags.dynamicBase) problems.push_back("DYNAMIC_BASE is not set");
    if (flags.relocationsStripped)
        problems.push_back("its base relocations were stripped (RELOCS_STRIPPED)");
    else if (!flags.baseRelocations)
        problems.push_back("it has no base relocations");
    if (problems.empty()) return CheckResult::Pass("relocatable");
    return CheckResult::Fail("relocatable",
                             Joined(problems) + ": the host could load it only at " +
                                 Hex(coff.getImageBase()));
}

CheckResult NxCompatible(const COFFObjectFile& coff) {
    std::vector<std::string> problems;
    if (!ReadLoadingFlags(coff).nxCompatible) problems.push_back("NX_COMPAT is not set");
    for (const auto& sectionRef : coff.sections()) {
        const coff_section* section = coff.getCOFFSection(sectionRef);
        if ((section->Characteristics & llvm::COFF::IMAGE_SCN_MEM_WRITE) &&
            (section->Characteristics & llvm::COFF::IMAGE_SCN_MEM_EXECUTE))
            problems.push_back("section " + ShownSectionName(*section) + " is both writable and executable");
    }
    if (problems.empty()) return CheckResult::Pass("nx-compatible");
    return CheckResult::Fail("nx-compatible", Joined(problems));
}

CheckResult Imports(const COFFObjectFile& coff, SystemDlls& systemDlls) {
    const ImportTable table = ReadImports(coff, true);
    std::vector<std::string> failures = table.problems;

    std::vector<std::string> warnings;
    for (const ImportedDll& dll : table.dlls) {
        // Names come from the file: shown escaped, so that none can break a line of the report.
        const std::string shown = Escaped(dll.name);
        if (IsRuntimeDll(dll.name)) {
            failures.push_back("imports " + shown +
                               ", a compiler's runtime or toolchain DLL that a console does not have");
            continue;
        }
        if (LowerCase(dll.name) != "kernel32.dll")
            warnings.push_back("imports " + shown + ", a DLL other than kernel32.dll that a console host may not offer");
        std::string problem;
        const DllExports* exports = systemDlls.ExportsOf(dll.name, problem);
        if (exports == nullptr) {
            failures.push_back("imports " + shown + ": " + problem);
            continue;
        }
        for (const ImportedFunction& function : dll.functions) {
            if (function.ordinal && !exports->ordinals.count(*function.ordinal))
                failures.push_back("imports ordinal " + std::to_string(*function.ordinal) + " from " + shown +
                                   ", which " + shown + " does not export");
            else if (!function.ordinal && !exports->names.count(function.name))
                failures.push_back("imports " + Escaped(function.name) + " from " + shown + ", which " + shown +
                                   " does not export");
        }
    }
    if (!failures.empty()) {
        std::vector<std::string> all = failures;
        all.insert(all.end(), warnings.begin(), warnings.end());
        return CheckResult::Fail("imports", Joined(all));
    }
    if (!warnings.empty()) return CheckResult::Warn("imports", Joined(warnings));
    return CheckResult::Pass("imports");
}

CheckResult Sections(const COFFObjectFile& coff) {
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
        const std::string name = ShownSectionName(*section);
        const uint64_t rawBegin = section->PointerToRawData;
        const uint64_t rawEnd = rawBegin + section->SizeOfRawData;
        if (section->SizeOfRawData != 0) {
            if (rawEnd > fileSize)
                problems.push_back("section " + Escaped(name) + "'s data (file offsets " + Hex(rawBegin) + "-" +
                                   Hex(rawEnd) + ") runs past the end of the file (" + Hex(fileSize) + ")");
            if (rawBegin < headersEnd)
                problems.push_back("section " + Escaped(name) + "'s data overlaps the headers");
            fileRanges.push_back({name, rawBegin, rawEnd});
        }
        const uint64_t virtualSize = section->VirtualSize != 0 ? section->VirtualSize : section->SizeOfRawData;
        imageRanges.push_back({name, section->VirtualAddress, section->VirtualAddress + virtualSize});
    }
    auto overlaps = [&problems](std::vector<Range>& ranges, const char* what) {
        std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
        for (size_t i = 1; i < ranges.size(); ++i)
            if (ranges[i].begin < ranges[i - 1].end)
                problems.push_back("sections " + Escaped(ranges[i - 1].name) + " and " + Escaped(ranges[i].name) +
                                   " overlap in the " + what);
    };
    overlaps(fileRanges, "file");
    overlaps(imageRanges, "image");
    if (problems.empty()) return CheckResult::Pass("sections");
    return CheckResult::Fail("sections", Joined(problems));
}

CheckResult Cpu(const COFFObjectFile& coff) {
    const CpuScan scan = ScanModule(coff);
    if (scan.executableSections == 0) return CheckResult::Fail("cpu", "the module has no executable section");
    if (scan.Clean()) return CheckResult::Pass("cpu");
    return CheckResult::Fail("cpu", Summarize(scan, kCpuFindingsShown) + " (addresses are RVAs)");
}

CheckResult FactoryExport(const COFFObjectFile& coff, bool& bindable) {
    std::optional<uint32_t> byName, byOrdinal;
    bool forwarded = false;
    for (const ExportedSymbol& symbol : ReadExports(coff)) {
        if (symbol.name == kFactoryName) { byName = symbol.rva; forwarded |= symbol.forwarded; }
        if (symbol.ordinal == kFactoryOrdinal) { byOrdinal = symbol.rva; forwarded |= symbol.forwarded; }
    }
    bindable = false;
    std::vector<std::string> problems;
    if (!byName) problems.push_back(std::string("no export named ") + kFactoryName);
    if (!byOrdinal) problems.push_back("no export with ordinal " + std::to_string(kFactoryOrdinal));
    if (byName && byOrdinal && *byName != *byOrdinal)
        problems.push_back(std::string(kFactoryName) + " (RVA " + Hex(*byName) + ") and ordinal " +
                           std::to_string(kFactoryOrdinal) + " (RVA " + Hex(*byOrdinal) +
                           ") are different functions");
    if (forwarded) problems.push_back("the factory is forwarded to another DLL");
    if (!problems.empty()) return CheckResult::Fail("factory-export", Joined(problems));
    bindable = true;
    return CheckResult::Pass("factory-export");
}

CheckResult Tls(const COFFObjectFile& coff) {
    const llvm::object::coff_tls_directory32* directory = coff.getTLSDirectory32();
    if (directory == nullptr || directory->AddressOfCallBacks == 0) return CheckResult::Pass("tls");
    std::vector<std::string> callbacks;
    uint64_t address = directory->AddressOfCallBacks;
    constexpr size_t kMostCallbacksRead = 64;
    for (size_t i = 0; i < kMostCallbacksRead; ++i, address += 4) {
        uintptr_t pointer = 0;
        if (address < coff.getImageBase()) break;
        if (llvm::Error error = coff.getRvaPtr(static_cast<uint32_t>(address - coff.getImageBase()), pointer)) {
            llvm::consumeError(std::move(error));
            return CheckResult::Fail("tls", "the TLS callback list at VA " + Hex(directory->AddressOfCallBacks) +
                                                " lies outside the file");
        }
        uint32_t callback = 0;
        std::memcpy(&callback, reinterpret_cast<const void*>(pointer), sizeof callback);
        if (callback == 0) break;
        callbacks.push_back("VA " + Hex(callback));
    }
    if (callbacks.empty()) return CheckResult::Pass("tls");
    std::string list;
    for (const std::string& callback : callbacks) list += (list.empty() ? "" : ", ") + callback;
    return CheckResult::Warn("tls", std::to_string(callbacks.size()) +
                                        (callbacks.size() == 1 ? " TLS callback" : " TLS callbacks") + " (" +
                                        list + "), which a console host's loader may not run");
}

// A file check by its id in the check table.
CheckResult RunFileCheck(std::string_view id, const COFFObjectFile& coff, SystemDlls& systemDlls, bool& bindable) {
    if (id == "relocatable") return Relocatable(coff);
    if (id == "nx-compatible") return NxCompatible(coff);
    if (id == "imports") return Imports(coff, systemDlls);
    if (id == "sections") return Sections(coff);
    if (id == "cpu") return Cpu(coff);
    if (id == "factory-export") return FactoryExport(coff, bindable);
    if (id == "tls") return Tls(coff);
    return CheckResult::Fail(std::string(id), "the checker has no code for this file check");
}

}  // namespace

FileCheckResults RunFileChecks(const PeModule& module, SystemDlls& systemDlls) {
    FileCheckResults out;
    const CheckResult format = ModuleFormat(module);
    const bool readable = format.status != Status::Fail;
    bool bindable = false;
    for (const checks::CheckDefinition& check : checks::kChecks) {
        if (check.kind != checks::CheckKind::File) continue;
        const std::string id(check.id);
        if (id == format.id) out.results.push_back(format);
        else if (!readable) out.results.push_back(CheckResult::Fail(id, "not checked: " + format.reason));
        else out.results.push_back(RunFileCheck(id, *module.coff, systemDlls, bindable));
    }
    out.loadable = readable;
    if (!readable) out.cannotRun = "the module is no PE32 DLL for i386";
    else if (!bindable) out.cannotRun = std::string("the module exports no ") + kFactoryName + " both by name and as ordinal 1";
    return out;
}

}  // namespace varnel::check
