/*
 * Serves heap blocks by moving heapUsed_ forward through the region that Prepare maps, and checks
 * host pointers against the guest's access rights. Until Prepare succeeds the heap's size is 0, so
 * allocations fail. A pointer is narrowed to a 32-bit guest address only once its upper half is
 * known to be zero.
 */
#include "ConsoleMemory.h"

namespace varnel::console {
namespace {

const uint32_t kBlockAlignment = 8;

uint64_t Address(const void* pointer) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
}

}  // namespace

bool ConsoleMemory::Prepare(uint32_t heapBytes) {
    heapBase_ = space_.Map(0, heapBytes, "the heap");
    if (heapBase_ == 0) return false;
    heapSize_ = heapBytes;
    space_.SetAccess(heapBase_, heapBytes, kGuestRead | kGuestWrite);
    return true;
}

uint32_t ConsoleMemory::AllocateGuest(uint32_t bytes) {
    // Rounded up to a multiple of 8, in 64 bits so that a huge request cannot wrap: 13 gives (13 +
    // 7) & ~7 = 16, and 0 gives 8.
    const uint64_t size = (uint64_t(bytes == 0 ? 1 : bytes) + kBlockAlignment - 1) & ~uint64_t(kBlockAlignment - 1);
    if (heapUsed_ + size > heapSize_) return 0;
    const uint32_t block = heapBase_ + heapUsed_;
    heapUsed_ += static_cast<uint32_t>(size);
    return block;
}

bool ConsoleMemory::IsReadable(const void* address, uint32_t bytes) const {
    return Address(address) >> 32 == 0 && space_.Allows(static_cast<uint32_t>(Address(address)), bytes, kGuestRead);
}

bool ConsoleMemory::IsWritable(void* address, uint32_t bytes) const {
    return Address(address) >> 32 == 0 &&
           space_.Allows(static_cast<uint32_t>(Address(address)), bytes, kGuestRead | kGuestWrite);
}

bool ConsoleMemory::MeasureText(const char* text, uint32_t limit, uint32_t* length) const {
    return Address(text) >> 32 == 0 && space_.MeasureText(static_cast<uint32_t>(Address(text)), limit, length);
}

void* ConsoleMemory::Allocate(uint32_t bytes) {
    const uint32_t block = AllocateGuest(bytes);
    // Guest address 0 is translated separately, so that exhaustion reaches the host as null.
    return block == 0 ? nullptr : GuestSpace::Host(block);
}

}  // namespace varnel::console
