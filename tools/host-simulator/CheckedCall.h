// Calling plug-in code while measuring what the call did to the stack. A plug-in built with the
// wrong calling convention leaves ESP elsewhere than the convention says; the caller would then
// run on a corrupted stack, so each call restores ESP itself and reports the difference.
#ifndef VARNEL_HOST_SIMULATOR_CHECKED_CALL_H
#define VARNEL_HOST_SIMULATOR_CHECKED_CALL_H

#include <stdint.h>

namespace varnel::host {

struct CheckedResult {
    uint32_t value;      // EAX after the call.
    int32_t stackDelta;  // ESP after the call minus where the convention puts it: 0 when balanced.
};

// Calls function as a thiscall member (self in ECX, count 32-bit arguments on the stack that the
// callee removes). A cdecl function without arguments is called the same way with self null.
CheckedResult CallChecked(const void* function, void* self, const uint32_t* arguments, uint32_t count);

}  // namespace varnel::host

#endif  // VARNEL_HOST_SIMULATOR_CHECKED_CALL_H
