/*
 * Patches the import slots of a loaded 32-bit module so that its kernel32 heap calls land in a
 * GuardedMemory arena. RouteModuleHeap stores the arena in g_heap before it changes a slot, since
 * the replacement functions reach it only through that pointer. Free and realloc first ask the
 * arena whether it knows a block and hand unknown ones to the real heap functions, so blocks from
 * both sources can live side by side.
 */
#include "ModuleHeap.h"

#include <string.h>

namespace varnel::windows {

using namespace varnel::host;

namespace {

const DWORD kHeapReallocInPlaceOnly = 0x00000010;
const uint32_t kLargestBlock = 0xFFFFFFFFu;

GuardedMemory* g_heap = nullptr;

// The heap handle is ignored: a request for a private heap is served from the arena too.
LPVOID WINAPI RoutedHeapAlloc(HANDLE, DWORD flags, SIZE_T bytes) {
    if (bytes > kLargestBlock) {
        return nullptr;
    }
    return g_heap->AllocateForHeap(static_cast<uint32_t>(bytes), flags);
}

BOOL WINAPI RoutedHeapFree(HANDLE heap, DWORD flags, LPVOID block) {
    if (block == nullptr) {
        return TRUE;
    }
    if (!g_heap->Knows(block)) {
        return HeapFree(heap, flags, block);  // A block from before the routing.
    }
    g_heap->Free(block);
    return TRUE;
}

LPVOID WINAPI RoutedHeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T bytes) {
    if (!g_heap->Knows(block)) {
        return HeapReAlloc(heap, flags, block, bytes);
    }
    if ((flags & kHeapReallocInPlaceOnly) != 0 || bytes > kLargestBlock) {
        return nullptr;  // A guarded block never grows where it is.
    }
    const BlockRecord* old = g_heap->Blocks().Near(reinterpret_cast<uintptr_t>(block), 1);
    if (old == nullptr || old->freed) {
        g_heap->Free(block);  // Ends the run: the block was freed already.
        return nullptr;
    }
    // Read before the allocation, so that the copy does not depend on the record staying in place
    // while the arena takes a new block.
    const uint32_t oldSize = old->size;
    void* moved = RoutedHeapAlloc(heap, flags, bytes);
    // On failure the old block stays allocated and unchanged, as callers of HeapReAlloc expect.
    if (moved == nullptr) {
        return nullptr;
    }
    // The smaller size bounds the copy: 16 bytes whether a block grows from 16 to 40 or shrinks
    // from 40 to 16.
    memcpy(moved, block, oldSize < bytes ? oldSize : bytes);
    g_heap->Free(block);
    return moved;
}

// Compares without regard to ASCII case, as import tables spell DLL names either way. Both strings
// must end together: "kernel32" against "kernel32.dll" leaves '\0' against '.', so they differ.
bool SameName(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
        char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (x != y) {
            return false;
        }
    }
    return *a == *b;
}

}  // namespace

unsigned RouteModuleHeap(HMODULE module, GuardedMemory& heap) {
    g_heap = &heap;
    struct Route {
        const char* name;
        void* function;
    };
    const Route kRoutes[] = {{"HeapAlloc", reinterpret_cast<void*>(&RoutedHeapAlloc)},
                             {"HeapFree", reinterpret_cast<void*>(&RoutedHeapFree)},
                             {"HeapReAlloc", reinterpret_cast<void*>(&RoutedHeapReAlloc)}};
    uint8_t* base = reinterpret_cast<uint8_t*>(module);
    const IMAGE_NT_HEADERS32* nt =
        reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) {
        return 0;
    }
    unsigned routed = 0;
    for (const IMAGE_IMPORT_DESCRIPTOR* dll =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         dll->Name != 0; ++dll) {
        // Once the module is loaded, FirstThunk holds addresses, so the function names can be read
        // only through OriginalFirstThunk; a descriptor without it is passed over.
        if (!SameName(reinterpret_cast<const char*>(base + dll->Name), "kernel32.dll") ||
            dll->OriginalFirstThunk == 0) {
            continue;
        }
        const IMAGE_THUNK_DATA32* names = reinterpret_cast<const IMAGE_THUNK_DATA32*>(base + dll->OriginalFirstThunk);
        IMAGE_THUNK_DATA32* slots = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + dll->FirstThunk);
        // The two arrays run in parallel, so both pointers must advance together, also past
        // skipped entries.
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal carries a number where the name's offset would be.
            if ((names->u1.Ordinal & IMAGE_ORDINAL_FLAG32) != 0) {
                continue;
            }
            const char* name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name;
            for (const Route& route : kRoutes) {
                if (strcmp(name, route.name) != 0) {
                    continue;
                }
                DWORD protection = 0;
                // The slots may lie in a read-only page after loading. If it cannot be made
                // writable, the slot keeps its address and is not counted.
                if (VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE, &protection)) {
                    slots->u1.Function = static_cast<DWORD>(reinterpret_cast<uintptr_t>(route.function));
                    VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), protection, &protection);
                    ++routed;
                }
            }
        }
    }
    return routed;
}

}  // namespace varnel::windows
