/*
 * Prints a module's headers, sections, exports and imports as text, and collects what the table
 * readers found wrong, so a damaged table still leaves its readable part in the output. The
 * readers from PeModule.h do the parsing; the code here formats their results. Base relocations
 * and TLS callbacks are read for their problems alone and add no lines of their own. The returned
 * problems stand in reading order: exports, imports, relocations, TLS.
 */
#include "ModuleDescription.h"

#include "PeModule.h"
#include "Text.h"

#include <llvm/BinaryFormat/COFF.h>

namespace varnel::check {

using pe::BaseRelocations;
using pe::ExportedSymbol;
using pe::ExportTable;
using pe::ImportedDll;
using pe::ImportedFunction;
using pe::ImportTable;
using pe::LoadingFlags;
using pe::ReadBaseRelocations;
using pe::ReadExports;
using pe::ReadImports;
using pe::ReadLoadingFlags;
using pe::ReadTlsCallbacks;
using pe::SectionName;
using pe::TlsCallbacks;
namespace {

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// Names from the file, made one word of printable ASCII so that no line can be broken.
std::string Word(const std::string& name) {
    // Spaces separate the fields of a line, so "my sec" becomes "my_sec", and an empty name
    // becomes "-" to keep the number of fields the same.
    std::string word = Escaped(name);
    for (char& c : word)
        if (c == ' ') c = '_';
    return word.empty() ? "-" : word;
}

}  // namespace

std::vector<std::string> WriteDescription(std::ostream& out, const std::string& path,
                                          const llvm::object::COFFObjectFile& coff) {
    // getPE32Header gives null for a PE32+ file, so the caller must have settled that this is PE32
    // i386; the machine and format lines below are constants for the same reason.
    const llvm::object::pe32_header& optional = *coff.getPE32Header();
    const LoadingFlags flags = ReadLoadingFlags(coff);
    out << "file " << path << '\n'
        << "size " << coff.getData().size() << '\n'
        << "machine i386\nformat PE32\n"
        << "dll " << YesNo(coff.getCharacteristics() & llvm::COFF::IMAGE_FILE_DLL) << '\n'
        << "image-size " << optional.SizeOfImage << '\n'
        << "base " << Hex(optional.ImageBase) << '\n'
        << "dynamic-base " << YesNo(flags.dynamicBase) << '\n'
        << "nx-compatible " << YesNo(flags.nxCompatible) << '\n'
        << "relocations-stripped " << YesNo(flags.relocationsStripped) << '\n'
        << "base-relocations " << YesNo(flags.baseRelocations) << '\n';
    for (const auto& sectionRef : coff.sections()) {
        // Offsets and addresses are written in hex, sizes in decimal.
        const llvm::object::coff_section& section = *coff.getCOFFSection(sectionRef);
        out << "section " << Word(SectionName(section)) << ' ' << Hex(section.PointerToRawData) << ' '
            << section.SizeOfRawData << ' ' << Hex(section.VirtualAddress) << ' ' << section.VirtualSize << '\n';
    }
    const ExportTable exports = ReadExports(coff);
    std::vector<std::string> problems = exports.problems;
    for (const ExportedSymbol& symbol : exports.symbols)
        out << "export " << symbol.ordinal << ' ' << Word(symbol.name) << (symbol.data ? " DATA" : "") << '\n';
    const ImportTable imports = ReadImports(coff, true);
    // A DLL from which no function is listed leaves no line, since the DLL's name is written with
    // its functions.
    for (const ImportedDll& dll : imports.dlls)
        for (const ImportedFunction& function : dll.functions)
            out << "import " << Word(dll.name) << ' '
                << (function.ordinal ? "#" + std::to_string(*function.ordinal) : Word(function.name)) << '\n';
    problems.insert(problems.end(), imports.problems.begin(), imports.problems.end());
    const BaseRelocations relocations = ReadBaseRelocations(coff);
    problems.insert(problems.end(), relocations.problems.begin(), relocations.problems.end());
    const TlsCallbacks tls = ReadTlsCallbacks(coff);
    problems.insert(problems.end(), tls.problems.begin(), tls.problems.end());
    return problems;
}

}  // namespace varnel::check
