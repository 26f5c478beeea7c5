// How the names the symbol sources hold are shown: demangled (MSVC and Itanium), without the
// parameter list, with any byte that is not printable ASCII escaped, since they come from a file.
#ifndef VARNEL_SYMBOLS_SYMBOL_NAMES_H
#define VARNEL_SYMBOLS_SYMBOL_NAMES_H

#include <cstdint>
#include <string>

namespace varnel::symbols {

// "0x4F".
std::string HexText(uint32_t value);

// A function's name for messages: "?OnNotify@NotifyRainbow@@UAEJKPAX@Z",
// "_ZN13NotifyRainbow8OnNotifyEmPv" and "NotifyRainbow::OnNotify(unsigned long, void *)" all
// read "NotifyRainbow::OnNotify".
std::string ReadableName(const std::string& name);

// A COFF symbol table's name without the underscore that the i386 C convention puts before
// every name ("__ZN..." becomes "_ZN...", "_Helper" "Helper"); stdcall's "_F@12" keeps its form.
std::string SymbolTableName(const std::string& name);

// A name or path as the file spells it, escaped: an export's linker name is what an author finds
// in the export list.
std::string EscapedText(const std::string& name);

}  // namespace varnel::symbols

#endif  // VARNEL_SYMBOLS_SYMBOL_NAMES_H
