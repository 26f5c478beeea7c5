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

#include <string>

namespace varnel::symbols {

// The symbol of an address with what it fell back to: "in F (file:line)",
// "in LoaderPluginFactory+0x4F (the nearest export; the module has no debug information or
// symbol table)", or without the reason, "(the nearest export)".
std::string DescribeSymbol(const ModuleSymbols& symbols, const SymbolAt& symbol, bool withReason = true);

// The text with each code address of the module followed by its symbol. An address already
// followed by " in " is left as it is, so a text passed through twice reads the same.
std::string NameCodeAddresses(const std::string& text, const ModuleSymbols& symbols);

}  // namespace varnel::symbols

#endif  // VARNEL_SYMBOLS_ADDRESS_TEXT_H
