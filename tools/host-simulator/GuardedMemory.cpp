#include "GuardedMemory.h"

#include <string.h>
#include <windows.h>

#include "ExitStatus.h"
#include "Format.h"
#include "WorkerReport.h"

namespace varnel::host {

namespace {

const uintptr_t kPageSize = 4096;
const uint64_t kBlockAlignment = 8;
const uint64_t kLargestBlock = 256u << 20;  // more than the console has
const DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                        PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
const DWORD kWritable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

bool PagesAllow(const void* address, uint32_t bytes, DWORD mask) {
    uintptr_t at = reinterpret_cast<uintptr_t>(address);
    if (bytes == 0) {
        return true;
    }
    if (at == 0 || at + bytes < at) {
        return false;
    }
    uintptr_t end = at + bytes;
    while (at < end) {
        MEMORY_BASIC_INFORMATION info = {};
        if (VirtualQuery(reinterpret_cast<const void*>(at), &info, sizeof(info)) == 0 || info.State != MEM_COMMIT ||
            (info.Protect & PAGE_GUARD) != 0 || (info.Protect & mask) == 0) {
            return false;
        }
        uintptr_t regionEnd = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
        at = regionEnd > at ? regionEnd : at + kPageSize;
    }
    return true;
}

}  // namespace

bool GuardedMemory::IsReadable(const void* address, uint32_t bytes) const {
    return PagesAllow(address, bytes, kReadable);
}

bool GuardedMemory::IsWritable(void* address, uint32_t bytes) const {
    return PagesAllow(address, bytes, kWritable);
}

bool GuardedMemory::MeasureText(const char* text, uint32_t limit, uint32_t* length) const {
    uint32_t count = 0;
    while (count < limit) {
        // Check up to the end of the current page at once.
        uintptr_t at = reinterpret_cast<uintptr_t>(text + count);
        uint32_t toPageEnd = static_cast<uint32_t>(kPageSize - (at % kPageSize));
        if (!IsReadable(text + count, 1)) {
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

void* GuardedMemory::Allocate(uint32_t bytes) {
    const uint32_t call = ledger_.CountCall();
    const uint64_t rounded = (static_cast<uint64_t>(bytes) + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
    if (!ledger_.MayAllocate(bytes) || rounded > kLargestBlock) {
        return nullptr;
    }
    const uint64_t pages = rounded == 0 ? 1 : (rounded + kPageSize - 1) / kPageSize;
    // The pages of the block, then one guard page that is reserved and never committed.
    void* region = VirtualAlloc(nullptr, static_cast<SIZE_T>((pages + 1) * kPageSize), MEM_RESERVE, PAGE_NOACCESS);
    if (region == nullptr) {
        return nullptr;
    }
    if (VirtualAlloc(region, static_cast<SIZE_T>(pages * kPageSize), MEM_COMMIT, PAGE_READWRITE) == nullptr) {
        VirtualFree(region, 0, MEM_RELEASE);
        return nullptr;
    }
    uint8_t* guard = static_cast<uint8_t*>(region) + pages * kPageSize;
    uint8_t* start = guard - rounded;
    memset(start, kFreshByte, bytes);
    memset(start + bytes, kPadByte, static_cast<size_t>(rounded - bytes));
    ledger_.Add(reinterpret_cast<uintptr_t>(start), bytes, call, operation_);
    regions_[reinterpret_cast<uintptr_t>(start)] = region;
    return start;
}

void* GuardedMemory::AllocateZeroed(uint32_t bytes) {
    void* block = Allocate(bytes);
    if (block != nullptr) {
        memset(block, 0, bytes);
    }
    return block;
}

bool GuardedMemory::Knows(const void* block) const {
    return regions_.count(reinterpret_cast<uintptr_t>(block)) != 0;
}

void GuardedMemory::CheckPadding(const BlockRecord& block, const std::string& when) const {
    const uint8_t* end = reinterpret_cast<const uint8_t*>(block.start) + block.size;
    for (uint32_t i = 0; (block.size + i) % kBlockAlignment != 0; ++i) {
        if (end[i] != kPadByte) {
            ReportFailure(kExitPluginFault, "the plug-in wrote past the end of " + BlockLedger::Describe(block) +
                                                " (" + std::to_string(i + 1) + (i == 0 ? " byte" : " bytes") +
                                                " past it), found " + when);
        }
    }
}

void GuardedMemory::Free(void* block) {
    const BlockRecord* record = nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    switch (ledger_.Free(start, &record)) {
    case FreeVerdict::AlreadyFreed:
        ReportFailure(kExitPluginFault, "the plug-in freed " + BlockLedger::Describe(*record) +
                                            " a second time, with " + free_ + " in " + operation_);
    case FreeVerdict::Foreign:
        ReportFailure(kExitPluginFault, "the plug-in handed " + std::string(free_) + " in " + operation_ + " a pointer (" +
                                            Pointer(block) + ") that is no block the host gave it");
    case FreeVerdict::Freed: break;
    }
    CheckPadding(*record, "when it was freed in " + operation_);
    VirtualFree(regions_[start], 0, MEM_DECOMMIT);  // A use after the free faults.
    quarantine_.push_back(start);
    if (quarantine_.size() > kQuarantinedBlocks) {
        const uintptr_t oldest = quarantine_.front();
        quarantine_.pop_front();
        VirtualFree(regions_[oldest], 0, MEM_RELEASE);
        regions_.erase(oldest);
        ledger_.Forget(oldest);
    }
}

void GuardedMemory::CheckHeldBlocks(const std::string& when) const {
    for (const BlockRecord& block : ledger_.Blocks()) {
        if (!block.freed) {
            CheckPadding(block, when);
        }
    }
}

std::string GuardedMemory::DescribeAddress(const void* address) const {
    return ledger_.DescribeAddress(reinterpret_cast<uintptr_t>(address), static_cast<uint32_t>(kPageSize));
}

}  // namespace varnel::host
