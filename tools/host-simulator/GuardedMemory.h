// The worker's GuestMemory: reads memory that a plug-in hands the host without trusting it. Each
// page is checked with VirtualQuery before it is touched, so a bad pointer becomes a finding
// instead of a fault; blocks come from the process heap.
#ifndef VARNEL_HOST_SIMULATOR_GUARDED_MEMORY_H
#define VARNEL_HOST_SIMULATOR_GUARDED_MEMORY_H

#include "SimulatedHost.h"

namespace varnel::host {

class GuardedMemory : public GuestMemory {
public:
    bool IsReadable(const void* address, uint32_t bytes) const override;
    bool IsWritable(void* address, uint32_t bytes) const override;
    bool MeasureText(const char* text, uint32_t limit, uint32_t* length) const override;
    void* Allocate(uint32_t bytes) override;
    void Free(void* block) override;
};

}  // namespace varnel::host

#endif  // VARNEL_HOST_SIMULATOR_GUARDED_MEMORY_H
