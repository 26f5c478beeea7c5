// The Windows worker's pages under its guarded arenas (MemoryPages.h): regions reserved and
// committed with VirtualAlloc, decommitted and released with VirtualFree, and any range of the
// process checked with VirtualQuery. The worker makes one and hands it to both of its arenas.
#ifndef VARNEL_WINDOWS_ENGINE_WINDOWS_PAGES_H
#define VARNEL_WINDOWS_ENGINE_WINDOWS_PAGES_H

#include "MemoryPages.h"

namespace varnel::windows {

class WindowsPages : public host::MemoryPages {
public:
    uint8_t* Reserve(uint32_t bytes) override;
    bool MakeAccessible(uint8_t* start, uint32_t bytes) override;
    void MakeInaccessible(uint8_t* start, uint32_t bytes) override;
    void Release(uint8_t* region, uint32_t bytes) override;
    bool Allows(const void* address, uint32_t bytes, bool write) const override;
};

}  // namespace varnel::windows

#endif  // VARNEL_WINDOWS_ENGINE_WINDOWS_PAGES_H
