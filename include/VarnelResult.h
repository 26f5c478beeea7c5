// Result codes of every call between a host and a loader plug-in.
//
// Every plug-in operation and every host service reports its outcome as an HRESULT: a 32-bit
// signed code, negative for a failure. Where the platform already supplies HRESULT and the codes
// (<windows.h> on Windows), the same type is used and the platform's definitions win, so this
// header may be included before or after the platform's own headers.
#ifndef VARNEL_RESULT_H
#define VARNEL_RESULT_H

#include <stdint.h>

#if defined(_WIN32)
// The Windows headers declare HRESULT as LONG, which is long: 32 bits on every Windows compiler.
// Repeating the typedef with the identical type is allowed and keeps both orders of inclusion valid.
typedef long HRESULT;
#else
typedef int32_t HRESULT;
#endif

static_assert(sizeof(HRESULT) == 4, "HRESULT must be 32 bits wide on every platform");

// The codes are constants rather than macros so that they never clash with the platform's macros.
// When <windows.h> was included first its macros stand in their place; when it comes later, its
// macros take over from that point on. The values are the same either way.
#ifndef S_OK
const HRESULT S_OK = 0;  // The operation succeeded.
#endif
#ifndef E_NOTIMPL
const HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);  // The operation is not implemented.
#endif
#ifndef E_NOINTERFACE
const HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);  // A required interface is missing.
#endif
#ifndef E_POINTER
const HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);  // A required pointer was null.
#endif

#endif  // VARNEL_RESULT_H
