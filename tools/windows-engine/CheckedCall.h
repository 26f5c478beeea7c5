// Calling plug-in code while measuring what the call did to the caller's state. A plug-in built
// with the wrong calling convention leaves ESP elsewhere than the convention says, and one that
// breaks the convention otherwise returns with a callee-saved register, the direction flag or the
// floating-point control changed; the simulator's own code would then run on a corrupted state.
// So each call trusts no register the plug-in returns with: it puts the caller's state back
// itself, before any of the simulator's code runs, and hands both states to the caller to judge
// (CallingConvention.h).
#ifndef VARNEL_WINDOWS_ENGINE_CHECKED_CALL_H
#define VARNEL_WINDOWS_ENGINE_CHECKED_CALL_H

#include <stdint.h>

#include "CallingConvention.h"

namespace varnel::windows {

// Calls function as a thiscall member (self in ECX, count 32-bit arguments on the stack that the
// callee removes). A cdecl function without arguments is called the same way with self null.
// Only the host's thread calls plug-in code, one call at a time.
host::PluginCallResult CallChecked(const void* function, void* self, const uint32_t* arguments, uint32_t count);

}  // namespace varnel::windows

#endif  // VARNEL_WINDOWS_ENGINE_CHECKED_CALL_H
