// The few tables of a PE32 image that the symbols need, read from the file's bytes with every
// bound checked here, before any library trusts them: the image base, the sections and the
// CodeView record (RSDS) of the debug directory that names the module's PDB and its signature.
#ifndef VARNEL_SYMBOLS_IMAGE_HEADERS_H
#define VARNEL_SYMBOLS_IMAGE_HEADERS_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::symbols {

struct ImageSection {
    uint32_t rva = 0;
    uint32_t size = 0;  // the larger of the virtual size and the file's data
    bool code = false;  // executable or marked as code
};

// The signature by which a PDB and the module it was written with know each other.
struct PdbSignature {
    std::array<uint8_t, 16> guid{};
    uint32_t age = 0;

    bool operator==(const PdbSignature& other) const { return guid == other.guid && age == other.age; }
    // "{0C4B...-...} age 1", as debuggers print it.
    std::string Text() const;
};

struct CodeViewRecord {
    PdbSignature signature;
    std::string pdbPath;  // as the linker wrote it: often a bare name, sometimes a path of the build machine
};

struct ImageHeaders {
    uint32_t imageBase = 0;
    std::vector<ImageSection> sections;
    std::optional<CodeViewRecord> codeView;  // the first RSDS record of the debug directory
    std::string debugProblem;  // why a debug directory present could not be read

    bool InCode(uint32_t rva) const;
};

// The headers of a PE32 image, or nothing when the bytes are not one.
std::optional<ImageHeaders> ReadImageHeaders(std::string_view bytes);

}  // namespace varnel::symbols

#endif  // VARNEL_SYMBOLS_IMAGE_HEADERS_H
