// IVarnelHostConsole: the host's text console, the one place where a plug-in reports to a person.
//
// Implemented by: the host.            Called by: plug-ins.
// Obtained with IVarnelKernelHost::GetInterface(kVarnelHostConsoleName); borrowed, never released.
#ifndef VARNEL_HOST_CONSOLE_H
#define VARNEL_HOST_CONSOLE_H

#include "VarnelResult.h"

// The name under which the host hands out its console.
const char kVarnelHostConsoleName[] = "IVarnelHostConsole";

class IVarnelHostConsole {
public:
    // Shows one piece of text on the host console.
    // Called by: a plug-in, at any time while its module is loaded; any number of times.
    // text: a NUL-terminated 8-bit string, shown as it is: the host does not interpret format
    //       characters, and it alone decides whether the text ends a line. The host only reads the
    //       text during the call.
    // Returns: S_OK when shown, a failure code otherwise.
    virtual HRESULT Print(const char* text) = 0;

protected:
    ~IVarnelHostConsole() = default;
};

#endif  // VARNEL_HOST_CONSOLE_H
