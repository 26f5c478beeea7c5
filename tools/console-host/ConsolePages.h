// The console engine's pages under a guarded arena of memory blocks (MemoryPages.h): each region
// a region of the emulated console's address space (GuestSpace.h), mapped without access and
// given access page by page, so that the plug-in's CPU faults on a guard page or a freed block
// as the Windows worker's does, and the host model checks a range against what the guest itself
// may touch. The console run makes one per arena, each naming its regions for fault messages.
#ifndef VARNEL_CONSOLE_HOST_CONSOLE_PAGES_H
#define VARNEL_CONSOLE_HOST_CONSOLE_PAGES_H

#include <stdint.h>

#include <string>

#include "GuestSpace.h"
#include "MemoryPages.h"

namespace varnel::console {

class ConsolePages : public host::MemoryPages {
public:
    // regionName: each region's name in fault messages ("the pages of a block from HeapAlloc").
    ConsolePages(GuestSpace& space, std::string regionName) : space_(space), regionName_(std::move(regionName)) {}

    uint8_t* Reserve(uint32_t bytes) override;
    bool MakeAccessible(uint8_t* start, uint32_t bytes) override;
    void MakeInaccessible(uint8_t* start, uint32_t bytes) override;
    void Release(uint8_t* region, uint32_t bytes) override;
    bool Allows(const void* address, uint32_t bytes, bool write) const override;

private:
    GuestSpace& space_;
    const std::string regionName_;
};

}  // namespace varnel::console

#endif  // VARNEL_CONSOLE_HOST_CONSOLE_PAGES_H
