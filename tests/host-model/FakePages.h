// Fake pages under the guarded arena (GuardedMemory.h) for the host model's native tests.
#ifndef VARNEL_TESTS_HOST_SIMULATOR_FAKE_PAGES_H
#define VARNEL_TESTS_HOST_SIMULATOR_FAKE_PAGES_H

#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>

#include <iterator>
#include <map>
#include <vector>

#include "MemoryPages.h"

namespace varnel::test {

using host::MemoryPages;

// Pages of this process's own memory that only remember which of them the arena made
// accessible: nothing faults, but Allows answers as an engine's pages would. With trustOthers,
// any other address but null counts as the test's own memory, readable and writable.
class FakePages : public MemoryPages {
public:
    ~FakePages() {
        for (const auto& region : regions_) free(reinterpret_cast<void*>(region.first));
    }

    uint8_t* Reserve(uint32_t bytes) override {
        if (refuseReserve) return nullptr;
        uint8_t* region = static_cast<uint8_t*>(aligned_alloc(MemoryPages::kPageSize, bytes));
        regions_[reinterpret_cast<uintptr_t>(region)] = std::vector<bool>(bytes / MemoryPages::kPageSize, false);
        return region;
    }
    bool MakeAccessible(uint8_t* start, uint32_t bytes) override {
        if (refuseAccess) return false;
        Mark(start, bytes, true);
        return true;
    }
    void MakeInaccessible(uint8_t* start, uint32_t bytes) override { Mark(start, bytes, false); }
    void Release(uint8_t* region, uint32_t bytes) override {
        EXPECT_EQ(regions_.at(reinterpret_cast<uintptr_t>(region)).size() * MemoryPages::kPageSize, bytes);
        regions_.erase(reinterpret_cast<uintptr_t>(region));
        free(region);
        ++released;
    }
    bool Allows(const void* address, uint32_t bytes, bool) const override {
        if (trustOthers && address != nullptr && PagesOf(reinterpret_cast<uintptr_t>(address)) == nullptr) return true;
        for (uintptr_t at = reinterpret_cast<uintptr_t>(address); at < reinterpret_cast<uintptr_t>(address) + bytes;
             ++at) {
            const std::vector<bool>* pages = PagesOf(at);
            if (pages == nullptr || !(*pages)[(at - Start(at)) / MemoryPages::kPageSize]) return false;
        }
        return true;
    }

    size_t Regions() const { return regions_.size(); }

    bool trustOthers = false;
    bool refuseReserve = false;
    bool refuseAccess = false;
    uint32_t released = 0;

private:
    uintptr_t Start(uintptr_t at) const { return std::prev(regions_.upper_bound(at))->first; }
    const std::vector<bool>* PagesOf(uintptr_t at) const {
        auto next = regions_.upper_bound(at);
        if (next == regions_.begin()) return nullptr;
        --next;
        return at - next->first < next->second.size() * MemoryPages::kPageSize ? &next->second : nullptr;
    }
    void Mark(uint8_t* start, uint32_t bytes, bool accessible) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(start);
        std::vector<bool>& pages = regions_.at(Start(at));
        for (uint32_t page = 0; page < bytes / MemoryPages::kPageSize; ++page)
            pages[(at - Start(at)) / MemoryPages::kPageSize + page] = accessible;
    }

    std::map<uintptr_t, std::vector<bool>> regions_;  // each region's start, and its pages' access
};

}  // namespace varnel::test

#endif  // VARNEL_TESTS_HOST_SIMULATOR_FAKE_PAGES_H
