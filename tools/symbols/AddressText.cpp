#include "AddressText.h"

#include <regex>

namespace varnel::symbols {

std::string DescribeSymbol(const ModuleSymbols& symbols, const SymbolAt& symbol, bool withReason) {
    const std::string fallback = symbols.FallbackText(symbol.source);
    if (fallback.empty()) return symbol.Text();
    return symbol.Text() + " (" + (withReason ? fallback : fallback.substr(0, fallback.find(';'))) + ")";
}

std::string NameCodeAddresses(const std::string& text, const ModuleSymbols& symbols) {
    static const std::regex kAddress("(RVA |module\\+)0x([0-9A-Fa-f]{1,8})(?![0-9A-Za-z_])");
    std::string out;
    size_t copied = 0;
    bool toldWhy = false;  // why an address has no better symbol is said at the first one alone
    for (auto match = std::sregex_iterator(text.begin(), text.end(), kAddress); match != std::sregex_iterator();
         ++match) {
        const size_t end = size_t(match->position(0) + match->length(0));
        if (text.compare(end, 4, " in ") == 0) continue;
        const uint32_t rva = uint32_t(std::stoul(match->str(2), nullptr, 16));
        if (!symbols.InCode(rva)) continue;
        const std::optional<SymbolAt> symbol = symbols.Find(rva);
        // The nearest export is a guess that the engines' messages have never made: a module
        // that simply has no debug information or symbol table keeps their words. One whose
        // debug information is missing, damaged or of another build says so.
        const bool exportAtMost = !symbol || symbol->source == SymbolSource::Export;
        if (exportAtMost && symbols.WithoutDebugInformation()) continue;
        if (!symbol && toldWhy) continue;
        out += text.substr(copied, end - copied) + " " +
               (symbol ? DescribeSymbol(symbols, *symbol, !toldWhy) : "(no symbol: " + symbols.Notes() + ")");
        toldWhy = toldWhy || !symbol || !symbols.FallbackText(symbol->source).empty();
        copied = end;
    }
    return out + text.substr(copied);
}

}  // namespace varnel::symbols
