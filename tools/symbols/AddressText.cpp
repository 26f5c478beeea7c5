#include "AddressText.h"

#include <regex>

namespace varnel::symbols {

std::string DescribeSymbol(const ModuleSymbols& symbols, const SymbolAt& symbol, bool withReason) {
    const std::string fallback = symbols.FallbackText(symbol.source);
    if (fallback.empty()) return symbol.Text();
    return symbol.Text() + " (" + (withReason ? fallback : fallback.substr(0, fallback.find(';'))) + ")";
}

std::vector<CodeAddress> CodeAddresses(const std::string& text, const ModuleSymbols& symbols) {
    static const std::regex kAddress("(RVA |module\\+)0x([0-9A-Fa-f]{1,8})(?![0-9A-Za-z_])");
    std::vector<CodeAddress> addresses;
    for (auto match = std::sregex_iterator(text.begin(), text.end(), kAddress); match != std::sregex_iterator();
         ++match) {
        CodeAddress address;
        address.end = size_t(match->position(0) + match->length(0));
        address.rva = uint32_t(std::stoul(match->str(2), nullptr, 16));
        if (!symbols.InCode(address.rva)) continue;
        address.named = text.compare(address.end, 4, " in ") == 0;
        const size_t start = size_t(match->position(0));
        auto after = [&text, start](const char* words) {
            const size_t length = std::char_traits<char>::length(words);
            return start >= length && text.compare(start - length, length, words) == 0;
        };
        address.frame = addresses.empty() || after("called from ") || after(", from ");
        address.symbol = symbols.Find(address.rva);
        // The nearest export is a guess that the engines' messages have never made: a module
        // that simply has no debug information or symbol table keeps their words.
        if ((!address.symbol || address.symbol->source == SymbolSource::Export) && symbols.WithoutDebugInformation())
            address.symbol.reset();
        addresses.push_back(std::move(address));
    }
    return addresses;
}

std::vector<CodeAddress> CallStack(const std::string& text, const ModuleSymbols& symbols) {
    std::vector<CodeAddress> frames;
    for (CodeAddress& address : CodeAddresses(text, symbols))
        if (address.frame) frames.push_back(std::move(address));
    return frames;
}

std::string NameCodeAddresses(const std::string& text, const ModuleSymbols& symbols) {
    std::string out;
    size_t copied = 0;
    bool toldWhy = false;  // why an address has no better symbol is said at the first one alone
    for (const CodeAddress& address : CodeAddresses(text, symbols)) {
        if (address.named) continue;
        const std::optional<SymbolAt>& symbol = address.symbol;
        // One whose debug information is missing, damaged or of another build says so.
        if (!symbol && (toldWhy || symbols.WithoutDebugInformation())) continue;
        out += text.substr(copied, address.end - copied) + " " +
               (symbol ? DescribeSymbol(symbols, *symbol, !toldWhy) : "(no symbol: " + symbols.Notes() + ")");
        toldWhy = toldWhy || !symbol || !symbols.FallbackText(symbol->source).empty();
        copied = address.end;
    }
    return out + text.substr(copied);
}

}  // namespace varnel::symbols
