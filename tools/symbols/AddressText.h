// Names the code behind every address of a module in a message: each "RVA 0x1055" and
// "module+0x1055" (the two engines' spellings) that lies in the module's code is followed by its
// symbol, "at RVA 0x1055 in NotifyRainbow::OnNotify (src/NotifyRainbow.cpp:42)", and, when only
// the symbol table or an export knew it, by what the text fell back to and why. A module that
// simply has no debug information or symbol table keeps the engines' words as they were (the
// nearest export is the `cpu` check's guess, never theirs); one whose PDB is missing, damaged or
// of another build says so, at the first address it concerns. The engines
// format addresses as they always have; the process that shows the verdict rewrites the text
// through this one function, so that both engines' messages read alike.
#ifndef VARNEL_SYMBOLS_ADDRESS_TEXT_H
#define VARNEL_SYMBOLS_ADDRESS_TEXT_H

#include "ModuleSymbols.h"

#include <optional>
#include <string>
#include <vector>

namespace varnel::symbols {

// A code address of the module that a message names, with the symbol the message gives it.
struct CodeAddress {
    size_t end = 0;  // just past the address in the text
    uint32_t rva = 0;
    // As NameCodeAddresses names it: none where the text keeps the engines' words (a module with
    // no debug information or symbol table) or no source knows it.
    std::optional<SymbolAt> symbol;
    bool named = false;  // already followed by " in ": the text names it itself
    // The location the message names first, or one of the calls that led there ("called from
    // RVA ...", ", from RVA ..."): a frame of its call stack.
    bool frame = false;
};

// Every code address of the module the text names, in order. NameCodeAddresses writes its names
// from these, and a report's call stack is their frames, so the two never disagree.
std::vector<CodeAddress> CodeAddresses(const std::string& text, const ModuleSymbols& symbols);

// The frames of the call stack the text names, innermost first: the location it names first,
// then each call that led there.
std::vector<CodeAddress> CallStack(const std::string& text, const ModuleSymbols& symbols);

// The symbol of an address with what it fell back to: "in F (file:line)",
// "in LoaderPluginFactory+0x4F (the nearest export; the module has no debug information or
// symbol table)", or without the reason, "(the nearest export)".
std::string DescribeSymbol(const ModuleSymbols& symbols, const SymbolAt& symbol, bool withReason = true);

// The text with each code address of the module followed by its symbol. An address already
// followed by " in " is left as it is, so a text passed through twice reads the same.
std::string NameCodeAddresses(const std::string& text, const ModuleSymbols& symbols);

}  // namespace varnel::symbols

#endif  // VARNEL_SYMBOLS_ADDRESS_TEXT_H
