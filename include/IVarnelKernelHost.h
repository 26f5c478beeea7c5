// IVarnelKernelHost: the host's own interface, through which a plug-in finds the host's services.
//
// Implemented by: the host.            Called by: plug-ins, from within their operations.
// Ownership: the host owns this object and every service it hands out. A plug-in borrows them:
// it may keep the pointers for as long as its module stays loaded, and never releases or
// destroys them.
//
// ABI: the interface is a table of virtual operations in declaration order, called with the
// platform's default member calling convention. Hosts and plug-ins may be built with different
// compilers, so the operations are neither overloaded nor variadic, and there is no virtual
// destructor.
#ifndef VARNEL_KERNEL_HOST_H
#define VARNEL_KERNEL_HOST_H

class IVarnelKernelHost {
public:
    // Looks up one of the host's services by name.
    // Called by: a plug-in, typically from OnInitialize; any number of times.
    // name: a NUL-terminated 8-bit string such as "IVarnelHostOs"; the host only reads it during
    //       the call.
    // Returns: the host's object for that service, to be used as the interface of the same name
    //          (for example an IVarnelHostOs*), or null when the host has no service of that name.
    //          Asking again for the same name returns the same object.
    virtual void* GetInterface(const char* name) = 0;

protected:
    // Hosts own their objects; nothing deletes a host through this interface.
    ~IVarnelKernelHost() = default;
};

#endif  // VARNEL_KERNEL_HOST_H
