#include "ConsolePages.h"

namespace varnel::console {

uint8_t* ConsolePages::Reserve(uint32_t bytes) {
    const uint32_t base = space_.Map(0, bytes, regionName_);
    return base == 0 ? nullptr : GuestSpace::Host(base);
}

bool ConsolePages::MakeAccessible(uint8_t* start, uint32_t bytes) {
    space_.SetAccess(GuestSpace::Guest(start), bytes, kGuestRead | kGuestWrite);
    return true;
}

void ConsolePages::MakeInaccessible(uint8_t* start, uint32_t bytes) {
    space_.SetAccess(GuestSpace::Guest(start), bytes, 0);
}

void ConsolePages::Release(uint8_t* region, uint32_t) {
    space_.Unmap(GuestSpace::Guest(region));
}

bool ConsolePages::Allows(const void* address, uint32_t bytes, bool write) const {
    const uint64_t at = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address));
    return at >> 32 == 0 && space_.Allows(static_cast<uint32_t>(at), bytes, write ? kGuestRead | kGuestWrite : kGuestRead);
}

}  // namespace varnel::console
