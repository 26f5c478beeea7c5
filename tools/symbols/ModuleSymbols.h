// The function, source file and line of an address of a plug-in module, for every message that
// names one of its code addresses.
//
// The best source the module has is used, in this order: a PDB (MSVC ABI: the one --symbols
// names, or one beside the module under the name its debug directory gives or the module's own
// with .pdb), DWARF (g++: in the module, or in the debug file --symbols names), the COFF symbol
// table, then the nearest export. A PDB whose signature and age differ from the module's CodeView
// record was written for another build: it is refused, by name, and never read for symbols.
// LLVM's DebugInfo libraries read the PDB and DWARF; the module's headers, sections and debug
// directory are read through the PE layer (PeModule.h, PeTables.h), with every bound checked, and
// a file that cannot be read only means fewer symbols, never a crash.
#ifndef VARNEL_SYMBOLS_MODULE_SYMBOLS_H
#define VARNEL_SYMBOLS_MODULE_SYMBOLS_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnel::symbols {

enum class SymbolSource { Pdb, Dwarf, SymbolTable, Export };

struct SymbolAt {
    std::string function;  // demangled, without its parameters, e.g. "NotifyRainbow::OnNotify"
    std::string file;  // empty when unknown
    uint32_t line = 0;  // 0 when unknown
    uint32_t offset = 0;  // from the symbol's start, for the symbol table and the exports
    SymbolSource source = SymbolSource::Export;

    // "NotifyRainbow::OnNotify", "LoaderPluginFactory+0x4F": the function, and the offset where
    // the symbol may be another function's.
    std::string Name() const;
    // "in NotifyRainbow::OnNotify (src/NotifyRainbow.cpp:42)", "in LoaderPluginFactory+0x4F".
    std::string Text() const;
};

class ModuleSymbols {
public:
    // The module's symbols, and the debug file symbolsPath names when it is not empty. Never
    // fails: what cannot be read is said by Notes().
    static ModuleSymbols Open(const std::string& modulePath, const std::string& symbolsPath = "");

    ModuleSymbols(ModuleSymbols&&) noexcept;
    ModuleSymbols& operator=(ModuleSymbols&&) noexcept;
    ~ModuleSymbols();

    // The symbol of code at rva; nothing for an address outside the module's code, or when no
    // source knows it.
    std::optional<SymbolAt> Find(uint32_t rva) const;
    // Whether rva lies in one of the module's code sections.
    bool InCode(uint32_t rva) const;
    // Whether the module simply has no debug information: none named, none beside it, none in
    // it (rather than one that is missing, damaged or of another build).
    bool WithoutDebugInformation() const;

    // Which source of debug information is in use, in words, e.g. "the PDB FrameFlasher.pdb";
    // empty when there is none.
    const std::string& DebugSource() const { return debugSource_; }
    // Why there is no debug information, or what was refused, e.g. "the PDB x.pdb beside the
    // module does not match it (...)"; empty when debug information is in use.
    const std::string& Notes() const { return notes_; }
    // Why a symbol of the given source is the best there is, in words, for messages:
    // "the nearest export; the module has no debug information or symbol table".
    std::string FallbackText(SymbolSource source) const;
    // The reason alone: "the module has no debug information or symbol table".
    std::string FallbackReason(SymbolSource source) const;

private:
    struct Sources;
    ModuleSymbols();
    void OpenNamedFile(const std::string& symbolsPath, std::string& problem);
    void OpenPdbBeside(const std::string& modulePath, std::string& problem);

    std::unique_ptr<Sources> sources_;
    std::string debugSource_;
    mutable std::string notes_;  // a source found damaged at a lookup adds to it
};

}  // namespace varnel::symbols

#endif  // VARNEL_SYMBOLS_MODULE_SYMBOLS_H
