// The pages under a guarded arena of memory blocks (GuardedMemory.h), as an engine has them: the
// Windows worker's from VirtualAlloc (WindowsPages.h), the console engine's in the emulated
// console's address space (ConsolePages.h), a test's from its own fake. Addresses are the host's
// own: the arena fills and reads a block's bytes directly once its pages are accessible.
//
// The arena alone calls these, from the host's thread; the engine that makes the pages owns them
// and keeps them alive as long as the arena.
#ifndef VARNEL_HOST_MODEL_MEMORY_PAGES_H
#define VARNEL_HOST_MODEL_MEMORY_PAGES_H

#include <stdint.h>

namespace varnel::host {

class MemoryPages {
public:
    static const uint32_t kPageSize = 4096;

    // Reserves a region of bytes (a whole number of pages), every page inaccessible; null when
    // there is no room.
    virtual uint8_t* Reserve(uint32_t bytes) = 0;
    // Makes pages of a reserved region readable and writable; false when that cannot be done.
    virtual bool MakeAccessible(uint8_t* start, uint32_t bytes) = 0;
    // Makes pages inaccessible again, still reserved: an access to them faults.
    virtual void MakeInaccessible(uint8_t* start, uint32_t bytes) = 0;
    // Gives back the whole region that Reserve returned (bytes as reserved).
    virtual void Release(uint8_t* region, uint32_t bytes) = 0;
    // Whether every byte of the range (not empty, not past the end of the address space) may be
    // read, or read and written; any address of the process, not only the arena's.
    virtual bool Allows(const void* address, uint32_t bytes, bool write) const = 0;

protected:
    ~MemoryPages() = default;
};

}  // namespace varnel::host

#endif  // VARNEL_HOST_MODEL_MEMORY_PAGES_H
