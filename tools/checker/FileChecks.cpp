/*
 * Runs the file checks of the check table on an opened module and gives each a pass, a warning or
 * a failure with its reasons in words. RunFileChecks walks the table, finds a check's function
 * through kFileCheckCode and hands it a FileCheckInput, which exists only for a PE32 i386 DLL. A
 * damaged module goes to CheckDamaged instead, which judges from the headers alone. The functions
 * gather their problems in lists and join them into one line. They share one input, through which
 * FactoryExport tells RunFileChecks whether a host can bind the factory.
 */
#include "FileChecks.h"

#include "Text.h"

#include "ConsoleMemory.h"
#include "CpuCheck.h"
#include "ImportPolicy.h"
#include "ModuleSymbols.h"
#include "ServiceNames.h"
#include "StaticInitTable.h"

#include "CheckTable.h"

#include <llvm/BinaryFormat/COFF.h>
#include <llvm/Object/COFF.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

namespace varnel::check {

using pe::BaseRelocation;
using pe::BaseRelocations;
using pe::CpuScan;
using pe::ExportedSymbol;
using pe::ExportTable;
using pe::FindStaticInitTable;
using pe::ImportedDll;
using pe::ImportedFunction;
using pe::ImportTable;
using pe::kConsoleMemoryBytes;
using pe::LoaderHeaders;
using pe::LoadingFlags;
using pe::NameOrderProblem;
using pe::PeKind;
using pe::PeModule;
using pe::ReadBaseRelocations;
using pe::ReadExports;
using pe::ReadImports;
using pe::ReadLoaderHeaders;
using pe::ReadLoadingFlags;
using pe::ReadTlsCallbacks;
using pe::RelocatedBytes;
using pe::ScanModule;
using pe::SectionName;
using pe::StaticInitTable;
using pe::Summarize;
using pe::TlsCallbacks;
namespace {

using llvm::object::coff_section;
using llvm::object::COFFObjectFile;

std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
    return text;
}

std::string ShownSectionName(const coff_section& section) {
    const std::string name = SectionName(section);
    return name.empty() ? "(unnamed)" : name;
}

// What a check of a module's contents reads.
struct FileCheckInput {
    // The input borrows the module's object and the system DLLs, so it must not outlive the call
    // to RunFileChecks that made it.
    const COFFObjectFile& coff;
    SystemDlls& systemDlls;
    std::string symbolsPath;  // --symbols: a PDB or debug file kept away from the module
    bool bindable = false;  // set by the factory-export check: a host can bind the factory
};

// Why the module is no PE32 i386 DLL, or empty when it is one.
std::string FormatProblem(const PeModule& module) {
    // This test comes first because the object behind module.coff is only used once the kind is
    // known to be Pe32I386.
    if (module.kind != PeKind::Pe32I386) return module.problem;
    if (!(module.coff->getCharacteristics() & llvm::COFF::IMAGE_FILE_DLL))
        return "a PE32 i386 program, not a DLL (IMAGE_FILE_DLL is not set)";
    return "";
}

CheckResult Relocatable(const std::string& id, FileCheckInput& input) {
    const COFFObjectFile& coff = input.coff;
    const LoadingFlags flags = ReadLoadingFlags(coff);
    const BaseRelocations relocations = ReadBaseRelocations(coff);
    // Starts from what went wrong while reading the table, so that an entry that could be read is
    // still judged beside it.
    std::vector<std::string> problems = relocations.problems;
    for (const BaseRelocation& relocation : relocations.entries) {
        // No value means a relocation type without a known width, so the bounds test below could
        // not be made for it.
        const std::optional<uint32_t> bytes = RelocatedBytes(relocation.type);
        if (!bytes) {
            problems.push_back("its base relocation at RVA " + Hex(relocation.rva) + " has type " +
                               std::to_string(relocation.type) + ", which a PE32 image does not use");
            // The first bad entry ends the walk, here and below, so that a broken table adds one
            // problem to the report and not one for each entry.
            break;
        }
        // The sum is made in 64 bits, since an RVA near the top of the 32-bit range would wrap to
        // a small number and pass. With a SizeOfImage of 0x5000, four bytes at 0x4FFC end exactly
        // at the limit and are accepted, while at 0x4FFD they end at 0x5001 and fail.
        if (uint64_t(relocation.rva) + *bytes > coff.getPE32Header()->SizeOfImage) {
            problems.push_back("its base relocation at RVA " + Hex(relocation.rva) +
                               " lies outside the image (SizeOfImage " + Hex(coff.getPE32Header()->SizeOfImage) + ")");
            break;
        }
    }
    if (!flags.dynamicBase) problems.push_back("DYNAMIC_BASE is not set");
    // Missing relocations are reported once, by their cause: stripped if the header says so,
    // absent only if the table also gave no reading problem.
    if (flags.relocationsStripped) problems.push_back("its base relocations were stripped (RELOCS_STRIPPED)");
    else if (!flags.baseRelocations && relocations.problems.empty()) problems.push_back("it has no base relocations");
    if (problems.empty()) return CheckResult::Pass(id);
    return CheckResult::Fail(id, Joined(problems) + ": the host could load it only at " + Hex(coff.getImageBase()));
}

CheckResult NxCompatible(const std::string& id, FileCheckInput& input) {
    const COFFObjectFile& coff = input.coff;
    std::vector<std::string> problems;
    if (!ReadLoadingFlags(coff).nxCompatible) problems.push_back("NX_COMPAT is not set");
    for (const auto& sectionRef : coff.sections()) {
        const coff_section* section = coff.getCOFFSection(sectionRef);
        // Either right alone is normal, as for data or code; only a section with both fails, and
        // each such section is named.
        if ((section->Characteristics & llvm::COFF::IMAGE_SCN_MEM_WRITE) &&
            (section->Characteristics & llvm::COFF::IMAGE_SCN_MEM_EXECUTE))
            problems.push_back("section " + ShownSectionName(*section) + " is both writable and executable");
    }
    if (problems.empty()) return CheckResult::Pass(id);
    return CheckResult::Fail(id, Joined(problems));
}

// "memset, memcpy, ordinal 12": the functions a module takes from a DLL, the first few by name.
std::string FunctionList(const std::vector<ImportedFunction>& functions) {
    // Keeps the line short without hiding the amount: eight functions show as six entries followed
    // by ", ... (8 in all)".
    constexpr size_t kNamesShown = 6;
    std::string list;
    for (size_t i = 0; i < functions.size() && i < kNamesShown; ++i)
        list += (i == 0 ? "" : ", ") + (functions[i].ordinal ? "ordinal " + std::to_string(*functions[i].ordinal)
                                                             : Escaped(functions[i].name));
    if (functions.size() > kNamesShown) list += ", ... (" + std::to_string(functions.size()) + " in all)";
    return list;
}

// Sorts what it finds into failures, warnings and DLLs it could not look into, and picks the
// status from the first two only at the end. A DLL can add to more than one list.
CheckResult Imports(const std::string& id, FileCheckInput& input) {
    const COFFObjectFile& coff = input.coff;
    SystemDlls& systemDlls = input.systemDlls;
    const ImportTable table = ReadImports(coff, true);
    std::vector<std::string> failures = table.problems;

    std::vector<std::string> warnings;
    std::vector<std::string> unchecked;  // DLLs whose exports no system DLL folder could show
    for (const ImportedDll& dll : table.dlls) {
        // Names come from the file: shown escaped, so that none can break a line of the report.
        const std::string shown = Escaped(dll.name);
        // A runtime DLL is a failure by its name alone, so its functions are neither weighed for
        // risk nor looked up, and the DLL gets no second message.
        if (IsRuntimeDll(dll.name)) {
            const std::string taken = dll.functions.empty() ? "" : " (" + FunctionList(dll.functions) + ")";
            failures.push_back("imports " + shown + taken +
                               ", a compiler's runtime or toolchain DLL that a console does not have");
            continue;
        }
        for (const ImportedFunction& function : dll.functions)
            if (std::optional<std::string_view> risk = ProcessRisk(function.name))
                warnings.push_back("imports " + Escaped(function.name) + " from " + shown + ", which " +
                                   std::string(*risk) + ": a plug-in leaves that to its host");
        // Windows ignores case in DLL names, so KERNEL32.dll must count as kernel32.dll here.
        if (LowerCase(dll.name) != "kernel32.dll")
            warnings.push_back("imports " + shown +
                               ", a DLL other than kernel32.dll that a console host may not offer");
        // Without system DLLs the exports cannot be compared. That is noted as information further
        // down and changes neither a pass nor a warning.
        if (!systemDlls.Given()) {
            unchecked.push_back(shown);
            continue;
        }
        std::string problem;
        // A null result means that there is no export list to compare with; the problem text then
        // says why and stands for all of this DLL's functions.
        const DllExports* exports = systemDlls.ExportsOf(dll.name, problem);
        if (exports == nullptr) {
            failures.push_back("imports " + shown + ": " + problem);
            continue;
        }
        for (const ImportedFunction& function : dll.functions) {
            // An import is by ordinal or by name, and each kind has its own set in the export
            // list, so the wrong set would report a function that is there as missing.
            if (function.ordinal && !exports->ordinals.count(*function.ordinal))
                failures.push_back("imports ordinal " + std::to_string(*function.ordinal) + " from " + shown +
                                   ", which " + shown + " does not export");
            else if (!function.ordinal && !exports->names.count(function.name))
                failures.push_back("imports " + Escaped(function.name) + " from " + shown + ", which " + shown +
                                   " does not export");
        }
    }
    CheckResult result = CheckResult::Pass(id);
    if (!failures.empty()) {
        // Warnings follow the failures in the same line, so that a failed check does not hide
        // them.
        std::vector<std::string> all = failures;
        all.insert(all.end(), warnings.begin(), warnings.end());
        result = CheckResult::Fail(id, Joined(all));
    } else if (!warnings.empty()) {
        result = CheckResult::Warn(id, Joined(warnings));
    }
    // Added after the status is settled, so a failed or warned result carries the note as well.
    std::string names;
    for (const std::string& name : unchecked) names += (names.empty() ? "" : ", ") + name;
    if (!unchecked.empty())
        result.info.push_back("not checked against Windows' own DLLs: the functions the module imports from " + names +
                              ", which only the system DLLs of a Wine prefix show (the check was given none: it ran "
                              "without a Wine prefix)");
    return result;
}

// What is wrong in a section table: data past the end of the file or over the headers, sections
// overlapping in the file or in the image. Read from the table's bytes, so that it also judges a
// file LLVM's Object library refuses.
std::vector<std::string> SectionProblems(const coff_section* table, uint32_t count, uint64_t fileSize,
                                         uint64_t headersEnd, uint64_t imageSize) {
    // Ranges are half-open: the end is the first offset after the section. Two sections that
    // merely touch therefore do not overlap.
    struct Range {
        std::string name;
        uint64_t begin, end;
    };
    std::vector<Range> fileRanges, imageRanges;
    std::vector<std::string> problems;
    for (uint32_t i = 0; i < count; ++i) {
        const coff_section* section = &table[i];
        const std::string name = ShownSectionName(*section);
        // Held in 64 bits so that the sum with the size cannot wrap. An offset of 0xFFFFF000 with
        // 0x2000 bytes ends at 0x100001000 and is seen to pass the end of the file; in 32 bits it
        // would end at 0x1000.
        const uint64_t rawBegin = section->PointerToRawData;
        const uint64_t rawEnd = rawBegin + section->SizeOfRawData;
        // A section without raw data, as for zeroed variables, takes no room in the file, so its
        // file offset is not judged and it stays out of the overlap test for the file.
        if (section->SizeOfRawData != 0) {
            if (rawEnd > fileSize)
                problems.push_back("section " + Escaped(name) + "'s data (file offsets " + Hex(rawBegin) + "-" +
                                   Hex(rawEnd) + ") runs past the end of the file (" + Hex(fileSize) + ")");
            if (rawBegin < headersEnd) problems.push_back("section " + Escaped(name) + "'s data overlaps the headers");
            fileRanges.push_back({name, rawBegin, rawEnd});
        }
        // A VirtualSize of zero falls back to the raw size, so that such a section still takes up
        // its room in the image.
        const uint64_t virtualSize = section->VirtualSize != 0 ? section->VirtualSize : section->SizeOfRawData;
        // With a SizeOfImage of 0x4000, a section of 0x1800 bytes at 0x3000 ends at 0x4800 and
        // "ends past the end of" the image, while one that starts at 0x4000 "lies outside" it.
        if (section->VirtualAddress + virtualSize > imageSize)
            problems.push_back("section " + Escaped(name) + " (RVA " + Hex(section->VirtualAddress) + ", " +
                               std::to_string(virtualSize) + " bytes) " +
                               (section->VirtualAddress >= imageSize ? "lies outside" : "ends past the end of") +
                               " the image (SizeOfImage " + Hex(imageSize) + ")");
        imageRanges.push_back({name, section->VirtualAddress, section->VirtualAddress + virtualSize});
    }
    auto overlaps = [&problems](std::vector<Range>& ranges, const char* what) {
        // Once sorted by start, comparing neighbours is enough to tell whether there is an
        // overlap: if a section reaches into a later one, it also reaches into the next one. It
        // does not name each overlapping pair when one section covers several. The stable sort
        // keeps sections with equal starts in table order.
        std::stable_sort(ranges.begin(), ranges.end(),
                         [](const Range& a, const Range& b) { return a.begin < b.begin; });
        for (size_t i = 1; i < ranges.size(); ++i)
            if (ranges[i].begin < ranges[i - 1].end)
                problems.push_back("sections " + Escaped(ranges[i - 1].name) + " and " + Escaped(ranges[i].name) +
                                   " overlap in the " + what);
    };
    overlaps(fileRanges, "file");
    overlaps(imageRanges, "image");
    return problems;
}

CheckResult Sections(const std::string& id, FileCheckInput& input) {
    const COFFObjectFile& coff = input.coff;
    // The first section's pointer serves as the start of the whole table, which SectionProblems
    // then indexes. A module without sections gives a null table with a count of zero, so it is
    // not read.
    const coff_section* table = coff.sections().empty() ? nullptr : coff.getCOFFSection(*coff.section_begin());
    const uint32_t imageSize = coff.getPE32Header()->SizeOfImage;
    const std::vector<std::string> problems =
        SectionProblems(table, static_cast<uint32_t>(coff.getNumberOfSections()), coff.getData().size(),
                        coff.getPE32Header()->SizeOfHeaders, imageSize);
    std::vector<std::string> warnings;
    // Size alone is a warning, because the image may still be well formed. The shift by 20 turns
    // bytes into MiB: 67108864 would show as 64.
    if (imageSize > kConsoleMemoryBytes)
        warnings.push_back("its image of " + std::to_string(imageSize) +
                           " bytes (SizeOfImage) is larger than a console's " +
                           std::to_string(kConsoleMemoryBytes >> 20) + " MiB of memory, which cannot hold it");
    if (!problems.empty()) {
        std::vector<std::string> all = problems;
        all.insert(all.end(), warnings.begin(), warnings.end());
        return CheckResult::Fail(id, Joined(all));
    }
    if (!warnings.empty()) return CheckResult::Warn(id, Joined(warnings));
    return CheckResult::Pass(id);
}

// The checks of a file that is a PE32 i386 DLL by its headers but that LLVM's Object library
// refuses: the ones that can read what they need from the headers judge it; the others cannot.
CheckResult CheckDamaged(const std::string& id, const PeModule& module) {
    // Expects a module of kind DamagedDll: its headers could be read even though the library
    // refused the file, and the section test below uses the optional header directly.
    const LoaderHeaders headers = ReadLoaderHeaders(module.bytes);
    if (id == "sections") {
        const std::vector<std::string> problems =
            SectionProblems(headers.sections, headers.sectionCount, module.bytes.size(),
                            headers.optional->SizeOfHeaders, headers.optional->SizeOfImage);
        if (problems.empty()) return CheckResult::Pass(id);
        return CheckResult::Fail(id, Joined(problems));
    }
    // The check that reads the damaged directory's table names it.
    if (module.damage) {
        // The directory index decides which check reports the damage itself. With a damaged TLS
        // directory, "tls" fails with that problem, while "imports" falls through to the general
        // answer below.
        const uint32_t index = module.damage->index;
        const bool itsTable =
            (id == "imports" && (index == llvm::COFF::IMPORT_TABLE || index == llvm::COFF::DELAY_IMPORT_DESCRIPTOR)) ||
            (id == "factory-export" && index == llvm::COFF::EXPORT_TABLE) ||
            (id == "tls" && index == llvm::COFF::TLS_TABLE) ||
            (id == "relocatable" && index == llvm::COFF::BASE_RELOCATION_TABLE);
        if (itsTable) return CheckResult::Fail(id, module.damage->problem);
    }
    // A check that could not be made fails, so that a damaged module never passes on contents
    // nobody read.
    return CheckResult::Fail(id, "not checked: " + module.problem);
}

CheckResult Cpu(const std::string& id, FileCheckInput& input) {
    const COFFObjectFile& coff = input.coff;
    const CpuScan scan = ScanModule(coff);
    // Tested before the scan's verdict, because a scan that had no code to look at has no findings
    // either and would otherwise pass.
    if (scan.executableSections == 0) return CheckResult::Fail(id, "the module has no executable section");
    // A table that could not be read leaves code unvisited, so this text turns an otherwise clean
    // scan into a failure and is added to the findings of any other.
    const std::string unread =
        scan.unreadTables.empty()
            ? ""
            : "not every entry point could be read, so not all of the code was followed: " + Joined(scan.unreadTables);
    if (scan.Clean()) return unread.empty() ? CheckResult::Pass(id) : CheckResult::Fail(id, unread);
    // Each instruction is named by the function it lies in, from the best symbols the module has
    // (ModuleSymbols.h); the closing words say what a fallback was and why.
    const symbols::ModuleSymbols symbols = symbols::ModuleSymbols::Open(coff.getFileName().str(), input.symbolsPath);
    std::optional<symbols::SymbolSource> fallback;
    // The callback runs while Summarize builds its text, and as it names an address it also
    // records the highest SymbolSource value that needed a fallback. That relies on the
    // enumerators' order, and the variable can only be read once Summarize has returned. An
    // address without a symbol gets an empty name.
    const std::string findings = Summarize(scan, kCpuFindingsShown, [&](uint32_t rva) {
        const std::optional<symbols::SymbolAt> symbol = symbols.Find(rva);
        if (!symbol) return std::string();
        if (!symbols.FallbackText(symbol->source).empty() && (!fallback || *fallback < symbol->source))
            fallback = symbol->source;
        return symbol->Text();
    });
    std::string addresses = "addresses are RVAs";
    // If no fallback was used, the optional is empty and equals neither source, so the plain
    // wording stays.
    if (fallback == symbols::SymbolSource::Export)
        addresses += ", each in the export at or before it: " + symbols.FallbackReason(*fallback);
    else if (fallback == symbols::SymbolSource::SymbolTable)
        addresses += ", each in the symbol table's function at or before it: " + symbols.FallbackReason(*fallback);
    return CheckResult::Fail(id, findings + " (" + addresses + "); " + kCpuFix + (unread.empty() ? "" : "; " + unread));
}

CheckResult Services(const std::string& id, FileCheckInput& input) {
    const llvm::StringRef bytes = input.coff.getData();
    const std::vector<std::string> names = FindServiceNames(std::string_view(bytes.data(), bytes.size()));
    std::vector<std::string> problems;
    // A name the checker does not know only warns. The information line further down lists the
    // known names as well, whatever the status.
    for (const std::string& name : names)
        if (std::optional<std::string> problem = UnknownServiceProblem(name))
            problems.push_back("looks up " + *problem);
    CheckResult result = problems.empty() ? CheckResult::Pass(id) : CheckResult::Warn(id, Joined(problems));
    std::string shown;
    for (const std::string& name : names) shown += (shown.empty() ? "" : ", ") + name;
    result.info.push_back(names.empty() ? "no service names in the module's data"
                                        : "service names in the module's data: " + shown);
    return result;
}

CheckResult FactoryExport(const std::string& id, FileCheckInput& input) {
    const COFFObjectFile& coff = input.coff;
    // The name and the ordinal are looked up separately, since they may sit on two different
    // exports. One export that matches both sets both to the same RVA.
    std::optional<uint32_t> byName, byOrdinal;
    bool forwarded = false;
    const ExportTable exports = ReadExports(coff);
    for (const ExportedSymbol& symbol : exports.symbols) {
        if (symbol.name == kFactoryName) {
            byName = symbol.rva;
            forwarded |= symbol.forwarded;
        }
        if (symbol.ordinal == kFactoryOrdinal) {
            byOrdinal = symbol.rva;
            forwarded |= symbol.forwarded;
        }
    }
    std::vector<std::string> problems = exports.problems;
    // The loader searches export names by halves, which needs them sorted, so a name can be in the
    // table and still not be found.
    if (const std::string order = NameOrderProblem(exports); !order.empty()) problems.push_back(order);
    if (!byName) problems.push_back(std::string("no export named ") + kFactoryName);
    if (!byOrdinal) problems.push_back("no export with ordinal " + std::to_string(kFactoryOrdinal));
    // Compared only when both exist, so a missing one is not also reported as a mismatch. A name
    // at RVA 0x1200 with the ordinal at 0x1340 fails here.
    if (byName && byOrdinal && *byName != *byOrdinal)
        problems.push_back(std::string(kFactoryName) + " (RVA " + Hex(*byName) + ") and ordinal " +
                           std::to_string(kFactoryOrdinal) + " (RVA " + Hex(*byOrdinal) + ") are different functions");
    if (forwarded) problems.push_back("the factory is forwarded to another DLL");
    if (!problems.empty()) return CheckResult::Fail(id, Joined(problems));
    // Reached only when no problem was found. RunFileChecks reads the flag after its loop, so an
    // earlier return must leave it false.
    input.bindable = true;
    return CheckResult::Pass(id);
}

CheckResult Tls(const std::string& id, FileCheckInput& input) {
    const TlsCallbacks tls = ReadTlsCallbacks(input.coff);
    // Reading problems come first: a table that could not be read may show no callbacks, which
    // would otherwise pass on the next line.
    if (!tls.problems.empty()) return CheckResult::Fail(id, Joined(tls.problems));
    if (tls.callbacks.empty()) return CheckResult::Pass(id);
    // Only the list is cut. With nine callbacks, eight addresses and ", ..." are shown, and the
    // count in front still says 9.
    constexpr size_t kCallbacksShown = 8;
    std::string list;
    for (size_t i = 0; i < tls.callbacks.size() && i < kCallbacksShown; ++i)
        list += (i == 0 ? "" : ", ") + ("VA " + Hex(tls.callbacks[i]));
    if (tls.callbacks.size() > kCallbacksShown) list += ", ...";
    const size_t count = tls.callbacks.size();
    return CheckResult::Warn(id, std::to_string(count) + (count == 1 ? " TLS callback" : " TLS callbacks") + " (" +
                                     list + "), which a console host's loader may not run");
}

CheckResult StaticInit(const std::string& id, FileCheckInput& input) {
    const std::optional<StaticInitTable> table = FindStaticInitTable(input.coff);
    // A module without such a table has nothing to run at load, so it passes, and the note tells
    // this apart from a table that was found.
    if (!table) {
        CheckResult result = CheckResult::Pass(id);
        result.info.push_back("no static initialisers");
        return result;
    }
    constexpr size_t kShown = 5;
    std::string list;
    for (size_t i = 0; i < table->initialisers.size() && i < kShown; ++i)
        list += (list.empty() ? "RVA " : ", RVA ") + Hex(table->initialisers[i]);
    if (table->initialisers.size() > kShown) list += ", ...";
    const std::string what = std::to_string(table->initialisers.size()) +
                             (table->initialisers.size() == 1 ? " static initialiser" : " static initialisers") + " (" +
                             list + ") in the " + table->kind + " at RVA " + Hex(table->start);
    // The table's presence is not enough: unless code refers to it, its functions are not run.
    // That is a failure, because the module would load with its globals unconstructed.
    if (!table->referenced)
        return CheckResult::Fail(id, what +
                                         ", which no code of the module refers to: nothing runs them, so its "
                                         "global objects are never constructed; link the plug-in runtime's entry "
                                         "function (varnel_add_plugin_module without ENTRY or NO_ENTRY) or run "
                                         "the table from an entry function of your own");
    CheckResult result = CheckResult::Pass(id);
    result.info.push_back(
        what + ", which code of the module refers to, as the runtime's entry function does to run them at load");
    return result;
}

// The code of each file check of the check table but module-format, which the others need.
using FileCheckCode = CheckResult (*)(const std::string& id, FileCheckInput& input);
// Ties a check's id, spelt exactly as in the check table, to the function that makes it.
struct FileCheckBinding {
    std::string_view id;
    FileCheckCode code;
};
constexpr std::string_view kModuleFormatId = "module-format";
// A new file check needs a row here as well as one in the check table. The order of these rows
// does not matter, because results follow the check table.
constexpr FileCheckBinding kFileCheckCode[] = {
    {"relocatable", Relocatable},
    {"nx-compatible", NxCompatible},
    {"imports", Imports},
    {"sections", Sections},
    {"cpu", Cpu},
    {"factory-export", FactoryExport},
    {"tls", Tls},
    {"services", Services},
    {"static-init", StaticInit},
};

FileCheckCode CodeOf(std::string_view id) {
    for (const FileCheckBinding& binding : kFileCheckCode)
        if (binding.id == id) return binding.code;
    // Null stands for an id without code; the callers test for it before they call anything.
    return nullptr;
}

}  // namespace

// Compares the two tables in both directions. The loop finds a file check without a function, and
// the count finds a row here that no file check matches.
bool HasCodeForEveryFileCheck() {
    for (const checktable::CheckDefinition& check : checktable::kChecks)
        if (check.kind == checktable::CheckKind::File && check.id != kModuleFormatId && CodeOf(check.id) == nullptr)
            return false;
    // The extra one stands for module-format, which has no row: nine rows here need ten file
    // checks in the table.
    return sizeof kFileCheckCode / sizeof kFileCheckCode[0] + 1 == checktable::CountChecks(checktable::CheckKind::File);
}

FileCheckResults RunFileChecks(const PeModule& module, SystemDlls& systemDlls, const std::string& symbolsPath) {
    FileCheckResults out;
    const std::string formatProblem = FormatProblem(module);
    std::optional<FileCheckInput> input;
    // Filled only after the format test, since the object behind module.coff is needed here. An
    // empty input afterwards means that the contents cannot be checked.
    if (formatProblem.empty()) input.emplace(FileCheckInput{*module.coff, systemDlls, symbolsPath});
    for (const checktable::CheckDefinition& check : checktable::kChecks) {
        if (check.kind != checktable::CheckKind::File) continue;
        const std::string id(check.id);
        const FileCheckCode code = CodeOf(check.id);
        const auto started = std::chrono::steady_clock::now();
        // Damage is asked about first, because such a module has no input and would otherwise fail
        // its format check. It passes that one, since its headers do make it a PE32 DLL. Each
        // branch adds exactly one result, which the duration below relies on.
        if (module.kind == PeKind::DamagedDll)
            out.results.push_back(check.id == kModuleFormatId ? CheckResult::Pass(id) : CheckDamaged(id, module));
        else if (check.id == kModuleFormatId)
            out.results.push_back(formatProblem.empty() ? CheckResult::Pass(id) : CheckResult::Fail(id, formatProblem));
        else if (!input) out.results.push_back(CheckResult::Fail(id, "not checked: " + formatProblem));
        else if (code == nullptr)
            out.results.push_back(CheckResult::Fail(id, "the checker has no code for this check"));
        else out.results.push_back(code(id, *input));
        // Written to the result just added, so the time covers the check's own work, including
        // reading its tables.
        out.results.back().durationMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    }
    // Depends on the file's format only: a module that failed several checks still counts as
    // loadable.
    out.loadable = input.has_value();
    // The reasons run from the most basic to the most specific, and the first that applies is
    // given. The last case reads the input, so it has to come after the test that there is one.
    // For a module whose factory can be bound, no reason is set.
    if (module.kind == PeKind::DamagedDll) out.cannotRun = "the module is damaged: " + module.problem;
    else if (!input) out.cannotRun = "the module is no PE32 DLL for i386";
    else if (!input->bindable)
        out.cannotRun = std::string("the module exports no ") + kFactoryName + " both by name and as ordinal 1";
    return out;
}

}  // namespace varnel::check
