#include "ImageHeaders.h"

#include <algorithm>
#include <cstdio>

namespace varnel::symbols {
namespace {

constexpr uint32_t kPeHeaderPointer = 0x3C;
constexpr uint32_t kCoffHeaderSize = 20;
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint32_t kOptionalDirectoryCount = 92;  // NumberOfRvaAndSizes in a PE32 optional header
constexpr uint32_t kOptionalDirectories = 96;  // the data directories follow it
constexpr uint32_t kDebugDirectoryIndex = 6;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kDebugEntrySize = 28;
constexpr uint32_t kDebugTypeCodeView = 2;
constexpr uint32_t kMostDebugEntries = 64;
constexpr uint32_t kRsdsHeaderSize = 24;  // "RSDS", the GUID, the age
constexpr uint32_t kSectionExecute = 0x20000000;
constexpr uint32_t kSectionCode = 0x00000020;

// Little-endian reads that answer nothing past the end of the bytes.
struct Bytes {
    std::string_view data;

    bool Has(uint64_t offset, uint64_t size) const { return offset <= data.size() && size <= data.size() - offset; }
    uint32_t Read(uint64_t offset, unsigned size) const {
        uint32_t value = 0;
        for (unsigned i = 0; i < size; ++i) value |= uint32_t(uint8_t(data[offset + i])) << (8 * i);
        return value;
    }
};

struct RawSection {
    uint32_t rva, virtualSize, rawSize, rawOffset;
};

// The file offset of an RVA's bytes within a section's data in the file, with size bytes there.
std::optional<uint64_t> FileOffset(const std::vector<RawSection>& sections, uint32_t rva, uint32_t size) {
    for (const RawSection& section : sections) {
        if (rva < section.rva) continue;
        const uint64_t offset = uint64_t(rva) - section.rva;
        if (offset + size <= section.rawSize) return uint64_t(section.rawOffset) + offset;
    }
    return std::nullopt;
}

}  // namespace

std::string PdbSignature::Text() const {
    char text[64];
    auto word = [this](int at, int size) {
        uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i) value = value << 8 | guid[at + i];
        return value;
    };
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X} age %u", word(0, 4),
                  word(4, 2), word(6, 2), guid[8], guid[9], guid[10], guid[11], guid[12], guid[13], guid[14], guid[15],
                  age);
    return text;
}

bool ImageHeaders::InCode(uint32_t rva) const {
    for (const ImageSection& section : sections)
        if (section.code && rva >= section.rva && rva - section.rva < section.size) return true;
    return false;
}

std::optional<ImageHeaders> ReadImageHeaders(std::string_view data) {
    const Bytes bytes{data};
    if (!bytes.Has(0, kPeHeaderPointer + 4) || data.substr(0, 2) != "MZ") return std::nullopt;
    const uint32_t pe = bytes.Read(kPeHeaderPointer, 4);
    if (!bytes.Has(pe, 4 + kCoffHeaderSize) || data.substr(pe, 4) != std::string_view("PE\0\0", 4)) return std::nullopt;
    const uint64_t coff = uint64_t(pe) + 4;
    const uint32_t sectionCount = bytes.Read(coff + 2, 2);
    const uint32_t optionalSize = bytes.Read(coff + 16, 2);
    const uint64_t optional = coff + kCoffHeaderSize;
    if (optionalSize < kOptionalDirectories || !bytes.Has(optional, optionalSize) ||
        bytes.Read(optional, 2) != kPe32Magic)
        return std::nullopt;
    ImageHeaders headers;
    headers.imageBase = bytes.Read(optional + 28, 4);
    const uint64_t sectionTable = optional + optionalSize;
    if (!bytes.Has(sectionTable, uint64_t(sectionCount) * kSectionHeaderSize)) return std::nullopt;
    std::vector<RawSection> raw;
    for (uint32_t i = 0; i < sectionCount; ++i) {
        const uint64_t at = sectionTable + uint64_t(i) * kSectionHeaderSize;
        RawSection section{bytes.Read(at + 12, 4), bytes.Read(at + 8, 4), bytes.Read(at + 16, 4),
                           bytes.Read(at + 20, 4)};
        // Only the part of the section's data that the file holds counts.
        if (!bytes.Has(section.rawOffset, 0)) section.rawSize = 0;
        else if (!bytes.Has(section.rawOffset, section.rawSize))
            section.rawSize = uint32_t(data.size() - section.rawOffset);
        if (section.virtualSize != 0 && section.rawSize > section.virtualSize) section.rawSize = section.virtualSize;
        raw.push_back(section);
        const uint32_t characteristics = bytes.Read(at + 36, 4);
        headers.sections.push_back({section.rva, std::max(section.virtualSize, section.rawSize),
                                    (characteristics & (kSectionExecute | kSectionCode)) != 0});
    }

    const uint32_t directoryCount = bytes.Read(optional + kOptionalDirectoryCount, 4);
    const uint64_t debugEntry = optional + kOptionalDirectories + 8 * kDebugDirectoryIndex;
    if (directoryCount <= kDebugDirectoryIndex || debugEntry + 8 > optional + optionalSize) return headers;
    const uint32_t debugRva = bytes.Read(debugEntry, 4);
    const uint32_t debugSize = bytes.Read(debugEntry + 4, 4);
    if (debugRva == 0 && debugSize == 0) return headers;
    if (debugSize % kDebugEntrySize != 0 || debugSize / kDebugEntrySize > kMostDebugEntries) {
        headers.debugProblem = "its debug directory's size is no whole number of entries";
        return headers;
    }
    const std::optional<uint64_t> directory = FileOffset(raw, debugRva, debugSize);
    if (!directory) {
        headers.debugProblem = "its debug directory lies outside the file's sections";
        return headers;
    }
    for (uint32_t i = 0; i < debugSize / kDebugEntrySize; ++i) {
        const uint64_t entry = *directory + uint64_t(i) * kDebugEntrySize;
        if (bytes.Read(entry + 12, 4) != kDebugTypeCodeView) continue;
        const uint32_t size = bytes.Read(entry + 16, 4);
        const uint32_t offset = bytes.Read(entry + 24, 4);
        if (size < kRsdsHeaderSize + 1 || !bytes.Has(offset, size) || data.substr(offset, 4) != "RSDS") {
            headers.debugProblem = "its CodeView record is damaged or lies outside the file";
            return headers;
        }
        CodeViewRecord record;
        for (size_t b = 0; b < record.signature.guid.size(); ++b)
            record.signature.guid[b] = uint8_t(data[offset + 4 + b]);
        record.signature.age = bytes.Read(uint64_t(offset) + 20, 4);
        const std::string_view name = data.substr(offset + kRsdsHeaderSize, size - kRsdsHeaderSize);
        const size_t end = name.find('\0');
        if (end == std::string_view::npos) {
            headers.debugProblem = "its CodeView record's PDB name does not end within the record";
            return headers;
        }
        record.pdbPath = std::string(name.substr(0, end));
        headers.codeView = std::move(record);
        return headers;
    }
    return headers;
}

}  // namespace varnel::symbols
