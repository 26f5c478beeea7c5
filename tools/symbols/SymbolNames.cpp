#include "SymbolNames.h"

#include <llvm/Demangle/Demangle.h>

#include <cstdlib>

#include "VarnelText.h"

namespace varnel::symbols {
namespace {

// "A::F(int) const" -> "A::F": the parameter list that closes the name, and what follows it.
std::string WithoutParameters(const std::string& name) {
    const size_t close = name.rfind(')');
    if (close == std::string::npos) return name;
    int depth = 0;
    for (size_t i = close + 1; i-- > 0;) {
        if (name[i] == ')') ++depth;
        if (name[i] == '(' && --depth == 0) return i == 0 ? name : name.substr(0, i);
    }
    return name;
}

}  // namespace

std::string HexText(uint32_t value) { return text::Hex(value); }

std::string ReadableName(const std::string& name) {
    if (name.rfind("_Z", 0) == 0) {
        if (char* demangled = llvm::itaniumDemangle(name.c_str(), nullptr, nullptr, nullptr)) {
            const std::string text = demangled;
            std::free(demangled);
            return text::Escaped(WithoutParameters(text));
        }
    } else if (name.rfind("?", 0) == 0) {
        const auto flags = llvm::MSDemangleFlags(llvm::MSDF_NoAccessSpecifier | llvm::MSDF_NoCallingConvention |
                                                 llvm::MSDF_NoReturnType | llvm::MSDF_NoMemberType);
        if (char* demangled = llvm::microsoftDemangle(name.c_str(), nullptr, nullptr, nullptr, nullptr, flags)) {
            const std::string text = demangled;
            std::free(demangled);
            return text::Escaped(WithoutParameters(text));
        }
    }
    return text::Escaped(WithoutParameters(name));
}

std::string SymbolTableName(const std::string& name) {
    if (name.size() > 1 && name[0] == '_' && name.find('@') == std::string::npos) return name.substr(1);
    return name;
}

std::string EscapedText(const std::string& name) { return text::Escaped(name); }

}  // namespace varnel::symbols
