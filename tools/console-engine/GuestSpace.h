// The emulated console's address space: every region the plug-in may touch (its image, its stack,
// the pages of each memory block, the host's objects) is host memory mapped into the emulator at
// the same address, so that a guest pointer is a host pointer too and the host model can read
// what a plug-in hands it once the range has been checked here. Everything else, the first 64 KiB
// included, is unmapped: a plug-in that touches it faults.
#ifndef VARNEL_CONSOLE_ENGINE_GUEST_SPACE_H
#define VARNEL_CONSOLE_ENGINE_GUEST_SPACE_H

#include <stdint.h>

#include <string>
#include <vector>

#include <unicorn/unicorn.h>

namespace varnel::console {

const uint32_t kPageBytes = 0x1000;
// Nothing is mapped below this address: an access there went through a null pointer.
const uint32_t kNullPageBytes = 0x10000;

enum GuestAccess : uint32_t {
    kGuestRead = UC_PROT_READ,
    kGuestWrite = UC_PROT_WRITE,
    kGuestExecute = UC_PROT_EXEC,
};

struct GuestRegion {
    uint32_t base = 0;
    uint32_t size = 0;
    std::string name;  // "the plug-in's image", "the stack", ... for fault messages
    uc_hook check = 0;  // a checked region's access hook (MapChecked), else 0
};

class GuestSpace {
public:
    explicit GuestSpace(uc_engine* engine) : engine_(engine) {}
    ~GuestSpace();
    GuestSpace(const GuestSpace&) = delete;
    GuestSpace& operator=(const GuestSpace&) = delete;

    // Maps size bytes (rounded up to pages), zeroed, at base when it is free, or else (and when
    // base is 0) wherever the host has room below 2 GiB. Returns the base, or 0 when there is no
    // room. The region starts without access; SetAccess grants it page by page.
    uint32_t Map(uint32_t base, uint32_t size, const std::string& name);
    // A region like Map's, for pages whose access changes often (the memory blocks' arenas): the
    // emulator maps it readable and writable once, never executable, and checks each of the
    // guest's reads and writes of it against SetAccess's pages with the access hook instead of
    // the emulator's own protection, whose every change would split its mappings.
    uint32_t MapChecked(uint32_t size, const std::string& name);
    // The hook of every checked region, called before each of the guest's reads and writes in it
    // (UC_HOOK_MEM_READ, UC_HOOK_MEM_WRITE); set by the CPU that owns the space before any MapChecked.
    void CheckAccessesWith(uc_cb_hookmem_t hook, void* owner) {
        check_ = hook;
        checkOwner_ = owner;
    }
    // Sets the guest's access to the pages that cover [address, address + size).
    void SetAccess(uint32_t address, uint32_t size, uint32_t access);
    // Gives back the region that Map returned at base, with all its pages; its addresses may be
    // mapped again.
    void Unmap(uint32_t base);

    // Whether the guest may read (or write) every byte of the range.
    bool Allows(uint32_t address, uint32_t size, uint32_t access) const;
    // The first byte of the range (not past the end of the address space) that the guest may not
    // read (or write), or the range's end when it may touch every byte.
    uint64_t FirstDenied(uint32_t address, uint32_t size, uint32_t access) const;
    // The region that holds address, or null.
    const GuestRegion* RegionOf(uint32_t address) const;

    // The host's view of guest memory; only for ranges that Allows accepted or that the host
    // mapped itself.
    static uint8_t* Host(uint32_t address) { return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address)); }
    static uint32_t Guest(const void* pointer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)); }

private:
    uint32_t MapRegion(uint32_t base, uint32_t size, const std::string& name, uint32_t emulatorAccess);
    uint32_t AccessAt(uint32_t page) const;

    uc_engine* engine_;
    std::vector<GuestRegion> regions_;
    std::vector<std::vector<uint8_t>> access_;  // per region, per page
    uc_cb_hookmem_t check_ = nullptr;
    void* checkOwner_ = nullptr;
};

}  // namespace varnel::console

#endif  // VARNEL_CONSOLE_ENGINE_GUEST_SPACE_H
