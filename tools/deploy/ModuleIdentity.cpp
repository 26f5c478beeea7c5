#include "ModuleIdentity.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace varnel::deploy {

namespace {

struct LedColourRow {
    const char* name;
    unsigned states;
    const char* consoleText;
};

// The colour table, as the build made it from LoaderPlugin/LedColours.txt.
const LedColourRow kLedColours[] = {
#include "LedColourRows.inc"
};

const char kLedPluginName[] = "VarnelLoaderPlugin.dll";
const uint32_t kPeSignatureOffsetField = 0x3C;
const uint32_t kPe32Magic = 0x10B;
const uint32_t kFileHeaderBytes = 20;
const uint32_t kOptionalHeaderDirectoriesOffset = 96;  // Of the data directories in a PE32 optional header.
const uint32_t kSectionHeaderBytes = 40;
const uint32_t kExportNameRvaOffset = 12;  // Of the module's name in the export directory.
const size_t kLongestModuleName = 260;

// Little-endian reads that answer nothing past the end of the file.
std::optional<uint32_t> Read(const std::vector<uint8_t>& bytes, uint64_t offset, unsigned width) {
    if (offset + width > bytes.size()) {
        return std::nullopt;
    }
    uint32_t value = 0;
    for (unsigned i = 0; i < width; ++i) {
        value |= uint32_t(bytes[offset + i]) << (8 * i);
    }
    return value;
}

// The file offset of an RVA, from the section table.
std::optional<uint64_t> FileOffsetOf(const std::vector<uint8_t>& bytes, uint64_t sections, unsigned count,
                                     uint32_t rva) {
    for (unsigned i = 0; i < count; ++i) {
        const uint64_t header = sections + uint64_t(i) * kSectionHeaderBytes;
        const auto virtualSize = Read(bytes, header + 8, 4), address = Read(bytes, header + 12, 4);
        const auto rawSize = Read(bytes, header + 16, 4), rawOffset = Read(bytes, header + 20, 4);
        if (!virtualSize || !address || !rawSize || !rawOffset) {
            return std::nullopt;
        }
        const uint32_t extent = std::max(*virtualSize, *rawSize);
        if (rva >= *address && rva - *address < extent && rva - *address < *rawSize) {
            return uint64_t(*rawOffset) + (rva - *address);
        }
    }
    return std::nullopt;
}

bool Contains(const std::vector<uint8_t>& bytes, const char* text) {
    const size_t length = std::strlen(text) + 1;  // With its NUL, as the module keeps it.
    return std::search(bytes.begin(), bytes.end(), text, text + length) != bytes.end();
}

}  // namespace

std::string ExportedModuleName(const std::vector<uint8_t>& bytes) {
    const auto peOffset = Read(bytes, kPeSignatureOffsetField, 4);
    if (Read(bytes, 0, 2) != 0x5A4D || !peOffset || Read(bytes, *peOffset, 4) != 0x4550) {
        return "";
    }
    const uint64_t fileHeader = uint64_t(*peOffset) + 4;
    const auto sectionCount = Read(bytes, fileHeader + 2, 2), optionalBytes = Read(bytes, fileHeader + 16, 2);
    const uint64_t optional = fileHeader + kFileHeaderBytes;
    if (!sectionCount || !optionalBytes || Read(bytes, optional, 2) != kPe32Magic ||
        *optionalBytes < kOptionalHeaderDirectoriesOffset + 8) {
        return "";
    }
    const auto exportRva = Read(bytes, optional + kOptionalHeaderDirectoriesOffset, 4);
    const uint64_t sections = optional + *optionalBytes;
    if (!exportRva || *exportRva == 0) {
        return "";
    }
    const auto directory = FileOffsetOf(bytes, sections, *sectionCount, *exportRva);
    const auto nameRva = directory ? Read(bytes, *directory + kExportNameRvaOffset, 4) : std::nullopt;
    const auto name = nameRva ? FileOffsetOf(bytes, sections, *sectionCount, *nameRva) : std::nullopt;
    if (!name) {
        return "";
    }
    std::string text;
    for (uint64_t at = *name; at < bytes.size() && bytes[at] != 0 && text.size() < kLongestModuleName; ++at) {
        const char c = static_cast<char>(bytes[at]);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

std::string DescribeModule(const std::vector<uint8_t>& bytes) {
    const std::string name = ExportedModuleName(bytes);
    if (name == kLedPluginName) {
        for (const LedColourRow& colour : kLedColours) {
            if (Contains(bytes, colour.consoleText)) {
                return std::string("the LED plug-in, ") + colour.name + " (its console line \"" + colour.consoleText +
                       "\")";
            }
        }
        return "VarnelLoaderPlugin.dll, but no colour of this kit's LED plug-in";
    }
    if (!name.empty()) {
        return "the plug-in " + name + " (not an LED build of this kit)";
    }
    if (Read(bytes, 0, 2) == 0x5A4D) {
        return "a module without an export directory (not a plug-in this kit built)";
    }
    return "not a Windows module";
}

}  // namespace varnel::deploy
