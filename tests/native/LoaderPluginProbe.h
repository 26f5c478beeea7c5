// Test access to what a LoaderPlugin keeps of its host.
#ifndef VARNEL_TEST_LOADER_PLUGIN_PROBE_H
#define VARNEL_TEST_LOADER_PLUGIN_PROBE_H

#include <cstdint>

#include "LoaderPlugin.h"

class LoaderPluginProbe {
public:
    static IVarnelHostOs* HostOs(const LoaderPlugin& plugin) { return plugin.m_hostOs; }
    static IVarnelHostConsole* HostConsole(const LoaderPlugin& plugin) { return plugin.m_hostConsole; }

    // The fields that no operation uses, for checking that copies carry them over.
    static uint32_t& Reserved(LoaderPlugin& plugin) { return plugin.m_reserved; }
    static uint8_t* Buffer(LoaderPlugin& plugin) { return plugin.m_reservedBuffer; }
    static uint8_t* SmallBuffer(LoaderPlugin& plugin) { return plugin.m_reservedSmallBuffer; }

    // Byte offsets of the fields, in declaration order, for checking the layout hosts see.
    static std::uintptr_t Offset(const LoaderPlugin& plugin, const void* field) {
        return reinterpret_cast<std::uintptr_t>(field) - reinterpret_cast<std::uintptr_t>(&plugin);
    }
    static std::uintptr_t OffsetOfReserved(const LoaderPlugin& p) { return Offset(p, &p.m_reserved); }
    static std::uintptr_t OffsetOfHostOs(const LoaderPlugin& p) { return Offset(p, &p.m_hostOs); }
    static std::uintptr_t OffsetOfHostConsole(const LoaderPlugin& p) { return Offset(p, &p.m_hostConsole); }
    static std::uintptr_t OffsetOfBuffer(const LoaderPlugin& p) { return Offset(p, p.m_reservedBuffer); }
    static std::uintptr_t OffsetOfSmallBuffer(const LoaderPlugin& p) { return Offset(p, p.m_reservedSmallBuffer); }
};

#endif  // VARNEL_TEST_LOADER_PLUGIN_PROBE_H
