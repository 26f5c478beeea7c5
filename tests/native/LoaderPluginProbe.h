// Test access to what a LoaderPlugin keeps of its host.
#ifndef VARNEL_TEST_LOADER_PLUGIN_PROBE_H
#define VARNEL_TEST_LOADER_PLUGIN_PROBE_H

#include <cstdint>

#include "LoaderPlugin.h"

class LoaderPluginProbe {
public:
    static IVarnelHostOs* HostOs(const LoaderPlugin& plugin) { return plugin.hostOs_; }
    static IVarnelHostConsole* HostConsole(const LoaderPlugin& plugin) { return plugin.hostConsole_; }

    // The fields that no operation uses, for checking that copies carry them over.
    static uint32_t& Reserved(LoaderPlugin& plugin) { return plugin.reserved_; }
    static uint8_t* Buffer(LoaderPlugin& plugin) { return plugin.reservedBuffer_; }
    static uint8_t* SmallBuffer(LoaderPlugin& plugin) { return plugin.reservedSmallBuffer_; }

    // Byte offsets of the fields, in declaration order, for checking the layout hosts see.
    static std::uintptr_t Offset(const LoaderPlugin& plugin, const void* field) {
        return reinterpret_cast<std::uintptr_t>(field) - reinterpret_cast<std::uintptr_t>(&plugin);
    }
    static std::uintptr_t OffsetOfReserved(const LoaderPlugin& p) { return Offset(p, &p.reserved_); }
    static std::uintptr_t OffsetOfHostOs(const LoaderPlugin& p) { return Offset(p, &p.hostOs_); }
    static std::uintptr_t OffsetOfHostConsole(const LoaderPlugin& p) { return Offset(p, &p.hostConsole_); }
    static std::uintptr_t OffsetOfBuffer(const LoaderPlugin& p) { return Offset(p, p.reservedBuffer_); }
    static std::uintptr_t OffsetOfSmallBuffer(const LoaderPlugin& p) { return Offset(p, p.reservedSmallBuffer_); }
};

#endif  // VARNEL_TEST_LOADER_PLUGIN_PROBE_H
