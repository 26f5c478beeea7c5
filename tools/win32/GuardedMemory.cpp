/*
 * Checks ranges of memory with VirtualQuery before they are used. Both range checks share
 * PagesAllow and differ only in the protection mask, and the text measurement probes page by page
 * through IsReadableMemory.
 */
#include "GuardedMemory.h"

#include "Win32Api.h"

namespace {

const uintptr_t kPageSize = 4096;

bool PagesAllow(const void* address, uint32_t bytes, uint32_t mask) {
    uintptr_t at = reinterpret_cast<uintptr_t>(address);
    if (bytes == 0) {
        return true;
    }
    // A range that wraps past the top of the address space is refused here, as the loop below
    // would otherwise end at once and report success.
    if (at == 0 || at + bytes < at) {
        return false;
    }
    uintptr_t end = at + bytes;
    while (at < end) {
        MemoryBasicInformation info = {};
        if (VirtualQuery(reinterpret_cast<const void*>(at), &info, sizeof(info)) == 0 ||
            info.state != kMemCommitState || (info.protect & kPageGuard) != 0 || (info.protect & mask) == 0) {
            return false;
        }
        // One query describes a run of pages with equal attributes, so the loop jumps to the end
        // of that run instead of asking for each page.
        uintptr_t regionEnd = reinterpret_cast<uintptr_t>(info.base) + info.regionSize;
        at = regionEnd > at ? regionEnd : at + kPageSize;
    }
    return true;
}

}  // namespace

bool IsReadableMemory(const void* address, uint32_t bytes) {
    return PagesAllow(address, bytes, kPageReadableMask);
}

bool IsWritableMemory(void* address, uint32_t bytes) {
    return PagesAllow(address, bytes, kPageWritableMask);
}

bool MeasureGuardedText(const char* text, uint32_t limit, uint32_t* length) {
    uint32_t count = 0;
    while (count < limit) {
        // Check up to the end of the current page at once.
        uintptr_t at = reinterpret_cast<uintptr_t>(text + count);
        // Protection applies to whole pages, so one readable byte vouches for the rest of its
        // page. Text starting at page offset 4080 is read for 16 bytes, then the next page is
        // probed.
        uint32_t toPageEnd = static_cast<uint32_t>(kPageSize - (at % kPageSize));
        if (!IsReadableMemory(text + count, 1)) {
            return false;
        }
        for (uint32_t i = 0; i < toPageEnd && count < limit; ++i, ++count) {
            if (text[count] == '\0') {
                *length = count;
                return true;
            }
        }
    }
    *length = limit;
    return true;
}
