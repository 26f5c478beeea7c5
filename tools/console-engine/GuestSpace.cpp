/*
 * Backs each guest region with anonymous host memory at the same address and keeps one access byte
 * per page beside it. The region list and the access tables run in parallel, index by index, so a
 * region is added to or erased from both together. New pages start with no access in the table;
 * SetAccess fills it in and, where no hook does the checking, passes the change to the emulator
 * too. Range queries read only this table, never the emulator's own protection.
 */
#include "GuestSpace.h"

#include <sys/mman.h>

namespace varnel::console {
namespace {

// Rounds up to a whole page; the mask needs a power of two. 0x1001 becomes 0x2000, while 0x1000
// stays 0x1000.
uint32_t RoundUp(uint32_t size) { return (size + kPageBytes - 1) & ~(kPageBytes - 1); }

// The host keeps guest regions below 2 GiB, where a 32-bit address is a host address too.
const uint64_t kGuestLimit = 0x80000000ull;

}  // namespace

// The emulator uses these host pages directly, so it must let go of each region before munmap; the
// engine must still be open here.
GuestSpace::~GuestSpace() {
    for (const GuestRegion& region : regions_) {
        if (region.check != 0) uc_hook_del(engine_, region.check);
        uc_mem_unmap(engine_, region.base, region.size);
        munmap(Host(region.base), region.size);
    }
}

uint32_t GuestSpace::Map(uint32_t base, uint32_t size, const std::string& name) {
    return MapRegion(base, size, name, UC_PROT_NONE);
}

uint32_t GuestSpace::MapChecked(uint32_t size, const std::string& name) {
    if (check_ == nullptr) return 0;
    const uint32_t base = MapRegion(0, size, name, UC_PROT_READ | UC_PROT_WRITE);
    if (base == 0) return 0;
    GuestRegion& region = regions_.back();
    // The hook's end address is inclusive, hence the - 1: a base of 0x10000000 and size 0x2000 end
    // at 0x10001fff.
    if (uc_hook_add(engine_, &region.check, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(check_),
                    checkOwner_, base, uint64_t(base) + region.size - 1) != UC_ERR_OK) {
        // Zeroed so that Unmap does not delete a hook that was never added.
        region.check = 0;
        Unmap(base);
        return 0;
    }
    return base;
}

uint32_t GuestSpace::MapRegion(uint32_t base, uint32_t size, const std::string& name, uint32_t emulatorAccess) {
    size = RoundUp(size == 0 ? 1 : size);
    void* memory = MAP_FAILED;
    if (base != 0 && base % kPageBytes == 0 && uint64_t(base) + size <= kGuestLimit) {
        // MAP_FIXED_NOREPLACE makes the call fail where the host already has a mapping, instead of
        // replacing it.
        memory =
            mmap(Host(base), size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (memory != MAP_FAILED && memory != Host(base)) {
            munmap(memory, size);  // An older kernel took the address as a hint only.
            memory = MAP_FAILED;
        }
    }
    if (memory == MAP_FAILED) {
        // MAP_32BIT keeps the address in the low 2 GiB, so Guest loses no bits of the pointer.
        memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    }
    if (memory == MAP_FAILED) return 0;
    const uint32_t mapped = Guest(memory);
    if (uc_mem_map_ptr(engine_, mapped, size, emulatorAccess, memory) != UC_ERR_OK) {
        munmap(memory, size);
        return 0;
    }
    regions_.push_back({mapped, size, name, 0});
    access_.emplace_back(size / kPageBytes, uint8_t(0));
    return mapped;
}

void GuestSpace::Unmap(uint32_t base) {
    for (size_t i = 0; i < regions_.size(); ++i) {
        if (regions_[i].base != base) continue;
        if (regions_[i].check != 0) uc_hook_del(engine_, regions_[i].check);
        uc_mem_unmap(engine_, base, regions_[i].size);
        munmap(Host(base), regions_[i].size);
        regions_.erase(regions_.begin() + static_cast<std::ptrdiff_t>(i));
        access_.erase(access_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

// Replaces the access of whole pages: 0x20 bytes at 0x10000ff0 change both pages from 0x10000000
// up to 0x10002000.
void GuestSpace::SetAccess(uint32_t address, uint32_t size, uint32_t access) {
    const uint32_t first = address & ~(kPageBytes - 1);
    const uint32_t end = RoundUp(address + size);
    bool checked = false;
    for (size_t i = 0; i < regions_.size(); ++i) {
        const GuestRegion& region = regions_[i];
        for (uint32_t page = first; page < end; page += kPageBytes) {
            if (page >= region.base && page - region.base < region.size) {
                access_[i][(page - region.base) / kPageBytes] = static_cast<uint8_t>(access);
                checked = checked || region.check != 0;
            }
        }
    }
    // A checked region's hook reads the pages above; the emulator's mapping of it stays whole.
    if (!checked) uc_mem_protect(engine_, first, end - first, access);
}

const GuestRegion* GuestSpace::RegionOf(uint32_t address) const {
    for (const GuestRegion& region : regions_) {
        if (address >= region.base && address - region.base < region.size) return &region;
    }
    return nullptr;
}

uint32_t GuestSpace::AccessAt(uint32_t page) const {
    for (size_t i = 0; i < regions_.size(); ++i) {
        const GuestRegion& region = regions_[i];
        if (page >= region.base && page - region.base < region.size) {
            return access_[i][(page - region.base) / kPageBytes];
        }
    }
    // No region means no access bits, so a request for any access there is denied.
    return 0;
}

bool GuestSpace::Allows(uint32_t address, uint32_t size, uint32_t access) const {
    if (size == 0) return true;
    if (uint64_t(address) + size > (1ull << 32)) return false;
    return FirstDenied(address, size, access) == uint64_t(address) + size;
}

uint64_t GuestSpace::FirstDenied(uint32_t address, uint32_t size, uint32_t access) const {
    const uint64_t end = uint64_t(address) + size;
    for (uint64_t page = address & ~(kPageBytes - 1); page < end; page += kPageBytes) {
        // Every requested bit must be granted. For a range from 0x10000010, a denied first page
        // yields 0x10000010 itself, a denied second page 0x10001000.
        if ((AccessAt(static_cast<uint32_t>(page)) & access) != access) return page > address ? page : address;
    }
    return end;
}

}  // namespace varnel::console
