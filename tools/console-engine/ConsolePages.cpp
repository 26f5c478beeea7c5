#include "ConsolePages.h"

#include <sys/mman.h>

#include <iterator>

namespace varnel::console {
namespace {

uint32_t Pages(uint32_t bytes) { return static_cast<uint32_t>((uint64_t(bytes) + kPageBytes - 1) / kPageBytes); }

}  // namespace

bool ConsolePages::Prepare() {
    base_ = space_.MapChecked(kConsoleRamBytes, regionName_);
    if (base_ == 0) return false;
    free_ = {{0u, kConsoleRamBytes / kPageBytes}};
    return true;
}

uint8_t* ConsolePages::Reserve(uint32_t bytes) {
    const uint32_t pages = Pages(bytes == 0 ? 1 : bytes);
    // The first run that holds the pages, in address order.
    for (auto run = free_.begin(); run != free_.end(); ++run) {
        if (run->second < pages) continue;
        const uint32_t first = run->first;
        const uint32_t left = run->second - pages;
        free_.erase(run);
        if (left > 0) free_.emplace(first + pages, left);
        return GuestSpace::Host(base_ + first * kPageBytes);
    }
    return nullptr;
}

bool ConsolePages::MakeAccessible(uint8_t* start, uint32_t bytes) {
    space_.SetAccess(GuestSpace::Guest(start), bytes, kGuestRead | kGuestWrite);
    return true;
}

void ConsolePages::MakeInaccessible(uint8_t* start, uint32_t bytes) {
    space_.SetAccess(GuestSpace::Guest(start), bytes, 0);
}

void ConsolePages::Release(uint8_t* region, uint32_t bytes) {
    const uint32_t pages = Pages(bytes);
    space_.SetAccess(GuestSpace::Guest(region), pages * kPageBytes, 0);
    // The pages go back to the system and read as zeros when given again, as freshly mapped ones.
    madvise(region, size_t(pages) * kPageBytes, MADV_DONTNEED);
    uint32_t first = (GuestSpace::Guest(region) - base_) / kPageBytes;
    uint32_t count = pages;
    // Joined with the free runs on either side, so that a large block finds room again.
    auto next = free_.lower_bound(first);
    if (next != free_.end() && next->first == first + count) {
        count += next->second;
        next = free_.erase(next);
    }
    if (next != free_.begin()) {
        auto previous = std::prev(next);
        if (previous->first + previous->second == first) {
            first = previous->first;
            count += previous->second;
            free_.erase(previous);
        }
    }
    free_.emplace(first, count);
}

bool ConsolePages::Allows(const void* address, uint32_t bytes, bool write) const {
    const uint64_t at = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address));
    return at >> 32 == 0 &&
           space_.Allows(static_cast<uint32_t>(at), bytes, write ? kGuestRead | kGuestWrite : kGuestRead);
}

}  // namespace varnel::console
