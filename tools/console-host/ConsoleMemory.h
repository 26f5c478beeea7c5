// The host model's view of the emulated console's memory (GuestMemory, SimulatedHost.h): a
// pointer that a plug-in hands the host is checked against what the guest itself may access, and
// the blocks the host hands out come from the guest heap, a region of its own that the plug-in
// runtime's HeapAlloc shares.
#ifndef VARNEL_CONSOLE_HOST_CONSOLE_MEMORY_H
#define VARNEL_CONSOLE_HOST_CONSOLE_MEMORY_H

#include <stdint.h>

#include "GuestSpace.h"
#include "SimulatedHost.h"

namespace varnel::console {

class ConsoleMemory : public host::GuestMemory {
public:
    explicit ConsoleMemory(GuestSpace& space) : space_(space) {}

    // Maps the heap; false when there is no room.
    bool Prepare(uint32_t heapBytes);
    uint32_t HeapHandle() const { return heapBase_; }
    // A zeroed block of bytes from the heap, 8-byte aligned; 0 when it is exhausted.
    uint32_t AllocateGuest(uint32_t bytes);

    bool IsReadable(const void* address, uint32_t bytes) const override;
    bool IsWritable(void* address, uint32_t bytes) const override;
    bool MeasureText(const char* text, uint32_t limit, uint32_t* length) const override;
    void* Allocate(uint32_t bytes) override;
    // Blocks are not reused: a plug-in's run is short, and a freed block stays readable, as on a
    // heap that has not handed it out again.
    void Free(void*) override {}

private:
    GuestSpace& space_;
    uint32_t heapBase_ = 0;
    uint32_t heapSize_ = 0;
    uint32_t heapUsed_ = 0;
};

}  // namespace varnel::console

#endif  // VARNEL_CONSOLE_HOST_CONSOLE_MEMORY_H
