// The console engine's pages under a guarded arena of memory blocks (MemoryPages.h): one checked
// region of the emulated console's address space (GuestSpace.h), mapped once when the run starts,
// from which each block's pages are carved and given access page by page, so that the plug-in's
// CPU faults on a guard page or a freed block as the Windows worker's does, and the host model
// checks a range against what the guest itself may touch. The region is as large as the
// console's memory: a plug-in that holds more gets null, as it would there. The console run makes
// one for both of its arenas (the host's blocks and the heap's), which share that memory.
#ifndef VARNEL_CONSOLE_ENGINE_CONSOLE_PAGES_H
#define VARNEL_CONSOLE_ENGINE_CONSOLE_PAGES_H

#include <stdint.h>

#include <map>
#include <string>

#include "ConsoleMemory.h"
#include "GuestSpace.h"
#include "MemoryPages.h"

namespace varnel::console {

// The console's RAM: the most the plug-in's blocks, with their guard pages, can hold at once.
const uint32_t kConsoleRamBytes = pe::kConsoleMemoryBytes;

class ConsolePages : public host::MemoryPages {
public:
    // regionName: the region's name in fault messages ("the pages of the plug-in's memory blocks").
    ConsolePages(GuestSpace& space, std::string regionName) : space_(space), regionName_(std::move(regionName)) {}

    // Maps the region; the run calls it once, after the CPU's Prepare and before any block.
    // False when there is no room. Until then Reserve gives null.
    bool Prepare();

    uint8_t* Reserve(uint32_t bytes) override;
    bool MakeAccessible(uint8_t* start, uint32_t bytes) override;
    void MakeInaccessible(uint8_t* start, uint32_t bytes) override;
    void Release(uint8_t* region, uint32_t bytes) override;
    bool Allows(const void* address, uint32_t bytes, bool write) const override;

private:
    GuestSpace& space_;
    const std::string regionName_;
    uint32_t base_ = 0;
    std::map<uint32_t, uint32_t> free_;  // the runs of free pages: first page's index -> pages
};

}  // namespace varnel::console

#endif  // VARNEL_CONSOLE_ENGINE_CONSOLE_PAGES_H
