/*
 * Walks the calling thread's exception records from the head and returns a sentence on the first
 * rule found broken, or an empty string. ThreadBlock supplies both the head and the stack's
 * bounds. A caller keeps what SehChainHead returned and passes it to SehChainProblem later, on the
 * same thread, as the record that must still be reached.
 */
#include "SehChain.h"

#include <stdint.h>
#include <windows.h>

#include "Format.h"

namespace varnel::windows {

using namespace varnel::host;

namespace {

const uintptr_t kChainEnd = 0xFFFFFFFFu;
const uint32_t kLongestChain = 4096;  // More records than this is a chain that loops.

// Laid over raw stack memory, so the order and size of the fields must match the system's record:
// two 32-bit words.
struct SehRecord {
    uintptr_t next;
    uintptr_t handler;
};

// MEM_IMAGE limits this to memory mapped from an executable image; code generated on the heap does
// not count.
bool IsModuleCode(uintptr_t address) {
    MEMORY_BASIC_INFORMATION info = {};
    const DWORD kExecutable = PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    return VirtualQuery(reinterpret_cast<const void*>(address), &info, sizeof(info)) != 0 && info.State == MEM_COMMIT &&
           info.Type == MEM_IMAGE && (info.Protect & kExecutable) != 0;
}

std::string Address(uintptr_t address) { return Hex(static_cast<uint32_t>(address), 8); }

}  // namespace

const NT_TIB* ThreadBlock() {
    const NT_TIB* tib = nullptr;
    __asm__ volatile("movl %%fs:0x18, %0" : "=r"(tib));
    return tib;
}

const void* SehChainHead() { return ThreadBlock()->ExceptionList; }

std::string SehChainProblem(const void* reaches) {
    const NT_TIB* tib = ThreadBlock();
    const uintptr_t low = reinterpret_cast<uintptr_t>(tib->StackLimit);
    const uintptr_t high = reinterpret_cast<uintptr_t>(tib->StackBase);
    uintptr_t at = reinterpret_cast<uintptr_t>(tib->ExceptionList);
    const uintptr_t target = reinterpret_cast<uintptr_t>(reaches);
    bool reached = reaches == nullptr;
    const std::string broken =
        "the thread's SEH chain (fs:[0]) is broken, as a function that returned without "
        "taking its SEH record off it leaves it: ";
    for (uint32_t count = 0; at != kChainEnd && count < kLongestChain; ++count) {
        if (at == target) {
            reached = true;
        }
        // The whole record must fit: with a stack base of 0x00130000, one at 0x0012FFF8 passes and
        // one at 0x0012FFFC does not.
        if (at % 4 != 0 || at < low || at + sizeof(SehRecord) > high) {
            return broken + "a record at " + Address(at) + " lies outside the thread's stack";
        }
        const SehRecord* record = reinterpret_cast<const SehRecord*>(at);
        if (!IsModuleCode(record->handler)) {
            return broken + "the record at " + Address(at) + " names a handler at " + Address(record->handler) +
                   ", which is no code of a loaded module";
        }
        // Newer records lie lower on the stack, so each link must lead upwards; equality is
        // refused too, as a record that leads to itself would loop.
        if (record->next != kChainEnd && record->next <= at) {
            return broken + "the record at " + Address(at) + " leads to " + Address(record->next) +
                   ", which is not further up the stack";
        }
        at = record->next;
    }
    if (at != kChainEnd) {
        return broken + "it does not end";
    }
    // Every record can be sound and the host's still be gone, for instance when one record too
    // many was taken off.
    if (!reached) {
        return broken + "it does not lead back to the host's record at " + Address(target) +
               ", where the chain stood when the operation began";
    }
    return "";
}

}  // namespace varnel::windows
