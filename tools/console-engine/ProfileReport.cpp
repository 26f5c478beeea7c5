#include "ProfileReport.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "SymbolNames.h"

namespace varnel::console {
namespace {

std::string Share(uint64_t part, uint64_t whole) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f%%", whole > 0 ? 100.0 * double(part) / double(whole) : 0.0);
    return text;
}

std::string AddressName(const char* format, uint32_t value) {
    char text[32];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
    return text;
}

// The symbols of the module's addresses, each looked up once.
class Names {
public:
    Names(uint32_t base, uint32_t size, const symbols::ModuleSymbols& symbols)
        : base_(base), size_(size), symbols_(symbols) {}

    // The function code at address lies in.
    std::string Function(uint32_t address) {
        if (address < base_ || address - base_ >= size_) return AddressName("0x%08X", address);
        const std::optional<symbols::SymbolAt>& symbol = Find(address - base_);
        if (!symbol) return AddressName("RVA 0x%X", address - base_);
        // An export keeps its linker name in messages; a profile reads better demangled.
        if (symbol->source == symbols::SymbolSource::Export) return "after " + symbols::ReadableName(symbol->function);
        return symbol->function;
    }
    // Its file and line, or empty.
    std::string Place(uint32_t address) {
        if (address < base_ || address - base_ >= size_) return "";
        const std::optional<symbols::SymbolAt>& symbol = Find(address - base_);
        if (!symbol || symbol->file.empty()) return "";
        return symbol->file + (symbol->line != 0 ? ":" + std::to_string(symbol->line) : "");
    }

private:
    const std::optional<symbols::SymbolAt>& Find(uint32_t rva) {
        auto known = found_.find(rva);
        if (known == found_.end()) known = found_.emplace(rva, symbols_.Find(rva)).first;
        return known->second;
    }

    uint32_t base_, size_;
    const symbols::ModuleSymbols& symbols_;
    std::map<uint32_t, std::optional<symbols::SymbolAt>> found_;
};

}  // namespace

ProfileReport::ProfileReport(const std::vector<ProfileSample>& samples, uint32_t imageBase, uint32_t imageSize,
                             const symbols::ModuleSymbols& symbols) {
    Names names(imageBase, imageSize, symbols);
    struct Costs {
        uint64_t self = 0, total = 0;
        std::map<uint32_t, uint64_t> blocks;  // its own instructions by block address
    };
    std::map<std::string, Costs> byFunction;
    std::map<std::vector<std::string>, uint64_t> byPath;
    for (const ProfileSample& sample : samples) {
        instructions_ += sample.instructions;
        std::vector<std::string> path;
        // A call's function is the one its call instruction lies in, just before the return address.
        for (const uint32_t returnAddress : sample.returnAddresses) path.push_back(names.Function(returnAddress - 1));
        const std::string function = names.Function(sample.block);
        path.push_back(function);
        Costs& costs = byFunction[function];
        costs.self += sample.instructions;
        costs.blocks[sample.block] += sample.instructions;
        for (const std::string& caller : std::set<std::string>(path.begin(), path.end())) {
            byFunction[caller].total += sample.instructions;
        }
        byPath[path] += sample.instructions;
    }
    for (const auto& [function, costs] : byFunction) {
        uint32_t costliest = 0;
        uint64_t most = 0;
        for (const auto& [block, count] : costs.blocks) {
            if (count > most) {
                most = count;
                costliest = block;
            }
        }
        functions_.push_back({function, most > 0 ? names.Place(costliest) : "", costs.self, costs.total});
    }
    std::stable_sort(functions_.begin(), functions_.end(),
                     [](const FunctionCost& a, const FunctionCost& b) { return a.self > b.self; });
    for (const auto& [path, count] : byPath) stacks_.push_back({path, count});
    names_ = !symbols.DebugSource().empty() ? "names from " + symbols.DebugSource()
                                            : "no debug information (" + symbols.Notes() +
                                                  "): functions are the symbol table's, or the code after an export";
}

std::vector<std::string> ProfileReport::Lines() const {
    std::vector<std::string> lines;
    lines.push_back("console profile: the plug-in's " + std::to_string(instructions_) +
                    " instructions by function, the costliest " + std::to_string(kShownFunctions) +
                    " by their own (self) and with the functions they called (total); " + names_);
    lines.push_back("          self                 total  function (the file and line of its costliest block)");
    const size_t shown = std::min(functions_.size(), kShownFunctions);
    for (size_t i = 0; i < shown; ++i) {
        const FunctionCost& cost = functions_[i];
        char counts[96];
        std::snprintf(counts, sizeof counts, "  %12llu %6s %12llu %6s  ", static_cast<unsigned long long>(cost.self),
                      Share(cost.self, instructions_).c_str(), static_cast<unsigned long long>(cost.total),
                      Share(cost.total, instructions_).c_str());
        lines.push_back(counts + cost.function + (cost.place.empty() ? "" : " (" + cost.place + ")"));
    }
    if (functions_.size() > shown) {
        lines.push_back("  and " + std::to_string(functions_.size() - shown) + " more functions");
    }
    return lines;
}

std::string ProfileReport::Costliest() const {
    if (functions_.empty()) return "";
    const FunctionCost& top = functions_.front();
    return top.function + (top.place.empty() ? "" : " (" + top.place + ")") + ": " + Share(top.self, instructions_) +
           " of the plug-in's instructions, " + Share(top.total, instructions_) + " with its calls";
}

std::string ProfileReport::Folded() const {
    std::string text;
    for (const FoldedStack& stack : stacks_) text += FoldedLine(stack) + "\n";
    return text;
}

}  // namespace varnel::console
