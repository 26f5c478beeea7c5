// Routes the module's own imports of HeapAlloc, HeapFree and HeapReAlloc (kernel32) to a guarded
// arena of the worker's, so that the blocks a plug-in takes from the process heap are watched as
// the host's are: a write past one, a second free or a use after the free end the run naming the
// block. The worker points the module's import slots at its own functions once the module is
// loaded; a block from before then (its entry function's) goes to the process heap as before.
#ifndef VARNEL_WINDOWS_ENGINE_MODULE_HEAP_H
#define VARNEL_WINDOWS_ENGINE_MODULE_HEAP_H

#include <windows.h>

#include "GuardedMemory.h"

namespace varnel::windows {

// How many of the three imports were routed.
unsigned RouteModuleHeap(HMODULE module, host::GuardedMemory& heap);

}  // namespace varnel::windows

#endif  // VARNEL_WINDOWS_ENGINE_MODULE_HEAP_H
