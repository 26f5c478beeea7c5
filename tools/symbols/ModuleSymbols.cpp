#include "ModuleSymbols.h"

#include "IsolatedCall.h"
#include "PeModule.h"
#include "PeTables.h"
#include "SymbolNames.h"

#include <llvm/BinaryFormat/COFF.h>
#include <llvm/DebugInfo/DIContext.h>
#include <llvm/DebugInfo/DWARF/DWARFContext.h>
#include <llvm/DebugInfo/PDB/Native/InfoStream.h>
#include <llvm/DebugInfo/PDB/Native/NativeSession.h>
#include <llvm/DebugInfo/PDB/Native/PDBFile.h>
#include <llvm/DebugInfo/PDB/PDBContext.h>
#include <llvm/Object/COFF.h>
#include <llvm/Object/ObjectFile.h>
#include <llvm/Support/Error.h>
#include <llvm/Support/MemoryBuffer.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace varnel::symbols {
namespace {

// What an MSF file, the container of a PDB, begins with.
constexpr std::string_view kMsfMagic(
    "Microsoft C/C++ MSF 7.00\r\n\x1a"
    "DS\0\0\0",
    32);
constexpr uint64_t kLargestFileRead = 1ull << 30;
constexpr const char* kNoDebugInformation = "the module has no debug information";
constexpr uint32_t kSectionCode = llvm::COFF::IMAGE_SCN_MEM_EXECUTE | llvm::COFF::IMAGE_SCN_CNT_CODE;

std::optional<std::string> ReadWholeFile(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || uint64_t(status.st_size) > kLargestFileRead)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Whether the file begins as a PDB does.
bool IsPdbFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[kMsfMagic.size()] = {};
    return in.read(magic, sizeof magic) && std::string_view(magic, sizeof magic) == kMsfMagic;
}

bool IsFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// The last part of a path of either system's spelling.
std::string BaseName(const std::string& path) {
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string WithoutExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

void Ignore(llvm::Error error) { llvm::consumeError(std::move(error)); }

// A section that holds code: executable or marked as code.
struct CodeRange {
    uint32_t rva = 0;
    uint32_t size = 0;  // the larger of the virtual size and the data the file holds of it
};

// The module's code sections, as its section table gives them.
std::vector<CodeRange> CodeRanges(const llvm::object::COFFObjectFile& coff) {
    const uint64_t fileSize = coff.getData().size();
    std::vector<CodeRange> ranges;
    for (const llvm::object::SectionRef& ref : coff.sections()) {
        const llvm::object::coff_section* section = coff.getCOFFSection(ref);
        if ((section->Characteristics & kSectionCode) == 0) continue;
        // Only the part of the section's data that the file holds counts.
        uint64_t raw = section->PointerToRawData > fileSize
                           ? 0
                           : std::min<uint64_t>(section->SizeOfRawData, fileSize - section->PointerToRawData);
        if (section->VirtualSize != 0 && raw > section->VirtualSize) raw = section->VirtualSize;
        ranges.push_back({section->VirtualAddress, uint32_t(std::max<uint64_t>(section->VirtualSize, raw))});
    }
    return ranges;
}

bool InCode(const std::vector<CodeRange>& code, uint32_t rva) {
    for (const CodeRange& range : code)
        if (rva >= range.rva && rva - range.rva < range.size) return true;
    return false;
}

// "{0C4B...-...} age 1": the signature by which a PDB and its module know each other, as debuggers
// print it.
std::string SignatureText(const std::array<uint8_t, 16>& guid, uint32_t age) {
    char text[64];
    auto word = [&guid](int at, int size) {
        uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i) value = value << 8 | guid[at + i];
        return value;
    };
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X} age %u", word(0, 4),
                  word(4, 2), word(6, 2), guid[8], guid[9], guid[10], guid[11], guid[12], guid[13], guid[14], guid[15],
                  age);
    return text;
}

struct Named {
    uint32_t rva = 0;
    std::string name;
    bool operator<(const Named& other) const { return rva < other.rva; }
};

// The symbol at or nearest before rva.
const Named* Nearest(const std::vector<Named>& symbols, uint32_t rva) {
    auto after = std::upper_bound(symbols.begin(), symbols.end(), Named{rva, {}});
    return after == symbols.begin() ? nullptr : &*std::prev(after);
}

}  // namespace

struct ModuleSymbols::Sources {
    pe::PeModule module;  // its coff is set when the module could be read
    uint32_t imageBase = 0;
    std::vector<CodeRange> code;
    pe::DebugDirectory debug;
    std::unique_ptr<llvm::DIContext> pdb;
    std::unique_ptr<llvm::MemoryBuffer> debugFileBytes;
    std::unique_ptr<llvm::object::ObjectFile> debugFile;
    std::unique_ptr<llvm::DIContext> dwarf;
    std::vector<Named> symbolTable;
    std::vector<Named> exports;
    // The contexts whose reading crashed or hung once: not asked again.
    mutable std::set<const llvm::DIContext*> unreadable;

    const llvm::object::COFFObjectFile* Coff() const { return module.coff; }
    bool InCode(uint32_t rva) const { return symbols::InCode(code, rva); }
};

ModuleSymbols::ModuleSymbols() : sources_(std::make_unique<Sources>()) {}
ModuleSymbols::ModuleSymbols(ModuleSymbols&&) noexcept = default;
ModuleSymbols& ModuleSymbols::operator=(ModuleSymbols&&) noexcept = default;
ModuleSymbols::~ModuleSymbols() = default;

std::string SymbolAt::Name() const { return offset != 0 ? function + "+" + HexText(offset) : function; }

std::string SymbolAt::Text() const {
    std::string text = "in " + Name();
    if (!file.empty()) text += " (" + file + (line != 0 ? ":" + std::to_string(line) : std::string()) + ")";
    return text;
}

namespace {

// A DWARF context that reports nothing of what it finds damaged: a damaged file gives fewer
// symbols, not lines on standard error.
std::unique_ptr<llvm::DIContext> DwarfOf(const llvm::object::ObjectFile& file) {
    bool hasInfo = false;
    for (const llvm::object::SectionRef& section : file.sections()) {
        llvm::Expected<llvm::StringRef> name = section.getName();
        if (name && (*name == ".debug_info" || *name == ".debug_line")) hasInfo = true;
        if (!name) Ignore(name.takeError());
    }
    if (!hasInfo) return nullptr;
    auto quiet = [](llvm::Error error) { Ignore(std::move(error)); };
    return llvm::DWARFContext::create(file, llvm::DWARFContext::ProcessDebugRelocations::Process, nullptr, "", quiet,
                                      quiet);
}

// Opens a PDB that matches the module's CodeView record, or says why not.
std::unique_ptr<llvm::DIContext> ReadPdb(const std::string& path, const std::string& shown,
                                         const llvm::object::COFFObjectFile& module,
                                         const std::optional<pe::CodeViewRecord>& record, std::string& problem) {
    if (!IsPdbFile(path)) {
        problem = "the PDB " + shown + " is no PDB file (no MSF header): not used";
        return nullptr;
    }
    if (!record) {
        problem = "the module has no CodeView record to match the PDB " + shown + " against: the PDB is not used";
        return nullptr;
    }
    std::unique_ptr<llvm::pdb::IPDBSession> session;
    if (llvm::Error error = llvm::pdb::NativeSession::createFromPdbPath(path, session)) {
        Ignore(std::move(error));
        problem = "the PDB " + shown + " is damaged: not used";
        return nullptr;
    }
    llvm::pdb::PDBFile& file = static_cast<llvm::pdb::NativeSession&>(*session).getPDBFile();
    // Every stream the lookups read is opened here, where a damaged one is an error to refuse
    // the file for, rather than later, inside a lookup that cannot report it.
    llvm::Expected<llvm::pdb::InfoStream&> info = file.getPDBInfoStream();
    if (!info) {
        Ignore(info.takeError());
        problem = "the PDB " + shown + " is damaged (its information stream): not used";
        return nullptr;
    }
    std::array<uint8_t, 16> guid{};
    std::memcpy(guid.data(), info->getGuid().Guid, guid.size());
    const uint32_t age = info->getAge();
    if (guid != record->guid || age != record->age) {
        problem = "the PDB " + shown + " does not match the module (its signature " + SignatureText(guid, age) +
                  ", the module's " + SignatureText(record->guid, record->age) +
                  "): it was written for another build and is not used";
        return nullptr;
    }
    bool damaged = false;
    auto check = [&damaged](auto expected) {
        if (!expected) {
            Ignore(expected.takeError());
            damaged = true;
        }
    };
    check(file.getPDBDbiStream());
    check(file.getStringTable());
    check(file.getPDBTpiStream());
    check(file.getPDBIpiStream());
    if (damaged) {
        problem = "the PDB " + shown + " is damaged: not used";
        return nullptr;
    }
    return std::make_unique<llvm::pdb::PDBContext>(module, std::move(session));
}

// ReadPdb, first tried in a process of its own: a PDB that crashes the reader is damaged.
std::unique_ptr<llvm::DIContext> OpenPdb(const std::string& path, const std::string& shown,
                                         const llvm::object::COFFObjectFile& module,
                                         const std::optional<pe::CodeViewRecord>& record, std::string& problem) {
    const std::optional<std::string> tried = RunIsolated([&] {
        std::string why;
        return ReadPdb(path, shown, module, record, why) ? std::string() : "refused:" + why;
    });
    if (!tried) {
        problem = "the PDB " + shown + " is damaged (reading it failed): not used";
        return nullptr;
    }
    if (!tried->empty()) {
        problem = tried->substr(std::string("refused:").size());
        return nullptr;
    }
    return ReadPdb(path, shown, module, record, problem);
}

// A file's bytes and the object LLVM reads from them, or nothing.
bool ReadObject(const std::string& path, std::unique_ptr<llvm::MemoryBuffer>& bytes,
                std::unique_ptr<llvm::object::ObjectFile>& object) {
    const std::optional<std::string> read = ReadWholeFile(path);
    if (!read) return false;
    bytes = llvm::MemoryBuffer::getMemBufferCopy(*read, path);
    llvm::Expected<std::unique_ptr<llvm::object::ObjectFile>> parsed =
        llvm::object::ObjectFile::createObjectFile(bytes->getMemBufferRef());
    if (!parsed) {
        Ignore(parsed.takeError());
        return false;
    }
    object = std::move(*parsed);
    return true;
}

// The functions of the COFF symbol table and the exports that lie in code, in address order.
void ReadFallbacks(const llvm::object::COFFObjectFile& coff, const std::vector<CodeRange>& code,
                   std::vector<Named>& symbolTable, std::vector<Named>& exports) {
    for (const llvm::object::SymbolRef& ref : coff.symbols()) {
        const llvm::object::COFFSymbolRef symbol = coff.getCOFFSymbol(ref);
        if (symbol.getSectionNumber() <= 0 || symbol.getComplexType() != llvm::COFF::IMAGE_SYM_DTYPE_FUNCTION) continue;
        llvm::Expected<const llvm::object::coff_section*> section = coff.getSection(symbol.getSectionNumber());
        llvm::Expected<llvm::StringRef> name = coff.getSymbolName(symbol);
        if (!section || !name) {
            if (!section) Ignore(section.takeError());
            if (!name) Ignore(name.takeError());
            continue;
        }
        const uint32_t rva = (*section)->VirtualAddress + symbol.getValue();
        if (InCode(code, rva)) symbolTable.push_back({rva, ReadableName(SymbolTableName(name->str()))});
    }
    // The export table through the bounded reader (PeTables.h): LLVM's own walk trusts its counts
    // and RVAs, which a damaged module sets as it likes.
    for (const pe::ExportedSymbol& entry : pe::ReadExports(coff).symbols) {
        if (entry.forwarded || !InCode(code, entry.rva)) continue;
        exports.push_back(
            {entry.rva, entry.name.empty() ? "ordinal " + std::to_string(entry.ordinal) : EscapedText(entry.name)});
    }
    std::stable_sort(symbolTable.begin(), symbolTable.end());
    std::stable_sort(exports.begin(), exports.end());
}

}  // namespace

// The debug file --symbols names: a PDB, or any object file with DWARF.
void ModuleSymbols::OpenNamedFile(const std::string& symbolsPath, std::string& problem) {
    Sources& sources = *sources_;
    if (!IsFile(symbolsPath)) {
        problem = "the debug file " + symbolsPath + " does not exist or cannot be read";
    } else if (IsPdbFile(symbolsPath)) {
        sources.pdb = OpenPdb(symbolsPath, symbolsPath, *sources.Coff(), sources.debug.codeView, problem);
        if (sources.pdb) debugSource_ = "the PDB " + symbolsPath;
    } else if (ReadObject(symbolsPath, sources.debugFileBytes, sources.debugFile) &&
               (sources.dwarf = DwarfOf(*sources.debugFile))) {
        debugSource_ = "the DWARF of " + symbolsPath;
    } else {
        problem = "the debug file " + symbolsPath + " is neither a PDB nor a file with DWARF: not used";
    }
}

// The PDB beside the module: under the name its CodeView record gives, or the module's own.
void ModuleSymbols::OpenPdbBeside(const std::string& modulePath, std::string& problem) {
    Sources& sources = *sources_;
    const pe::CodeViewRecord& record = *sources.debug.codeView;
    std::vector<std::string> names = {BaseName(record.pdbPath), WithoutExtension(BaseName(modulePath)) + ".pdb"};
    if (names[0] == names[1] || names[0].empty()) names.erase(names.begin());
    for (const std::string& name : names) {
        const std::string path = Folder(modulePath) + "/" + name;
        if (!IsFile(path)) continue;
        sources.pdb = OpenPdb(path, name + " beside the module", *sources.Coff(), sources.debug.codeView, problem);
        if (sources.pdb) debugSource_ = "the PDB " + name;
        return;
    }
    problem = "no PDB beside the module, which names " + EscapedText(record.pdbPath);
}

ModuleSymbols ModuleSymbols::Open(const std::string& modulePath, const std::string& symbolsPath) {
    ModuleSymbols symbols;
    Sources& sources = *symbols.sources_;
    const std::optional<std::string> bytes = ReadWholeFile(modulePath);
    if (bytes) sources.module = pe::OpenPeBytes(llvm::MemoryBuffer::getMemBufferCopy(*bytes, modulePath));
    const llvm::object::COFFObjectFile* coff = sources.Coff();
    if (coff == nullptr || coff->getPE32Header() == nullptr) {
        // A file whose headers are a PE32 image's, but whose tables LLVM refuses, is said apart.
        const pe::HeaderKind kind = bytes ? pe::ReadLoaderHeaders(*bytes).kind : pe::HeaderKind::NotPe;
        const bool pe32 = coff == nullptr && kind != pe::HeaderKind::NotPe && kind != pe::HeaderKind::Damaged;
        symbols.notes_ = pe32 ? "the module's tables cannot be read" : "the module cannot be read as a PE32 image";
        return symbols;
    }
    sources.imageBase = uint32_t(coff->getImageBase());
    sources.code = CodeRanges(*coff);
    sources.debug = pe::ReadDebugDirectory(*coff);
    ReadFallbacks(*coff, sources.code, sources.symbolTable, sources.exports);

    // Debug information: the file named, or a PDB beside the module, or DWARF in the module.
    std::string problem = sources.debug.problem.empty() ? "" : "the module's " + sources.debug.problem;
    if (!symbolsPath.empty()) {
        symbols.OpenNamedFile(symbolsPath, problem);
    } else {
        if (sources.debug.codeView) symbols.OpenPdbBeside(modulePath, problem);
        if (!sources.pdb && (sources.dwarf = DwarfOf(*sources.Coff()))) symbols.debugSource_ = "the module's DWARF";
    }
    if (!sources.pdb && !sources.dwarf) symbols.notes_ = problem.empty() ? kNoDebugInformation : problem;
    return symbols;
}

std::optional<SymbolAt> ModuleSymbols::Find(uint32_t rva) const {
    const Sources& sources = *sources_;
    if (!sources.InCode(rva)) return std::nullopt;
    const uint64_t address = uint64_t(sources.imageBase) + rva;
    for (llvm::DIContext* context : {sources.pdb.get(), sources.dwarf.get()}) {
        if (context == nullptr || sources.unreadable.count(context) != 0) continue;
        // A PDB's function records hold the qualified name; its linkage names are the public
        // symbols', decorated even for C. DWARF's linkage name is the one that tells overloads
        // and classes apart.
        const llvm::DILineInfoSpecifier specifier(
            llvm::DILineInfoSpecifier::FileLineInfoKind::AbsoluteFilePath,
            context == sources.pdb.get() ? llvm::DINameKind::ShortName : llvm::DINameKind::LinkageName);
        // Looked up in a process of its own (IsolatedCall.h): function, file and line, each
        // ended by a NUL.
        const std::optional<std::string> found = RunIsolated([&] {
            const llvm::DILineInfo info =
                context->getLineInfoForAddress({address, llvm::object::SectionedAddress::UndefSection}, specifier);
            if (info.FunctionName.empty() || info.FunctionName == llvm::DILineInfo::BadString) return std::string();
            const std::string file = info.FileName == llvm::DILineInfo::BadString ? "" : info.FileName;
            return info.FunctionName + '\0' + file + '\0' + std::to_string(info.Line) + '\0';
        });
        if (!found) {
            sources.unreadable.insert(context);
            notes_ = debugSource_ + " is damaged: reading it failed";
            continue;
        }
        const size_t functionEnd = found->find('\0');
        const size_t fileEnd = functionEnd == std::string::npos ? functionEnd : found->find('\0', functionEnd + 1);
        if (fileEnd == std::string::npos) continue;
        SymbolAt symbol;
        symbol.function = ReadableName(found->substr(0, functionEnd));
        symbol.file = EscapedText(found->substr(functionEnd + 1, fileEnd - functionEnd - 1));
        symbol.line = uint32_t(std::strtoul(found->c_str() + fileEnd + 1, nullptr, 10));
        symbol.source = context == sources.pdb.get() ? SymbolSource::Pdb : SymbolSource::Dwarf;
        return symbol;
    }
    for (const auto& [list, source] : {std::pair{&sources.symbolTable, SymbolSource::SymbolTable},
                                       std::pair{&sources.exports, SymbolSource::Export}}) {
        if (const Named* nearest = Nearest(*list, rva)) {
            SymbolAt symbol;
            symbol.function = nearest->name;
            symbol.offset = rva - nearest->rva;
            symbol.source = source;
            return symbol;
        }
    }
    return std::nullopt;
}

bool ModuleSymbols::InCode(uint32_t rva) const { return sources_->InCode(rva); }

bool ModuleSymbols::WithoutDebugInformation() const { return notes_ == kNoDebugInformation; }

std::string ModuleSymbols::FallbackReason(SymbolSource source) const {
    switch (source) {
        case SymbolSource::Pdb:
        case SymbolSource::Dwarf: return "";
        case SymbolSource::SymbolTable: return notes_;
        case SymbolSource::Export:
            return notes_ == kNoDebugInformation ? std::string(kNoDebugInformation) + " or symbol table"
                                                 : notes_ + ", and no symbol table";
    }
    return "";
}

std::string ModuleSymbols::FallbackText(SymbolSource source) const {
    if (source == SymbolSource::SymbolTable) return "the symbol table's; " + FallbackReason(source);
    if (source == SymbolSource::Export) return "the nearest export; " + FallbackReason(source);
    return "";
}

}  // namespace varnel::symbols
