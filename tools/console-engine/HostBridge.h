// The host's side of the emulated console: its interfaces as objects with dispatch tables in
// guest memory, each entry a trap (GuestCpu.h) that runs the host model's operation natively with
// the thiscall convention, and the plug-in runtime's kernel32 functions, GetProcessHeap, HeapAlloc
// and HeapFree, as traps too: the heap's blocks come from the module heap's guarded arena, which
// the console run owns. The only imports it resolves are those; the loader refuses the rest.
#ifndef VARNEL_CONSOLE_ENGINE_HOST_BRIDGE_H
#define VARNEL_CONSOLE_ENGINE_HOST_BRIDGE_H

#include <stdint.h>

#include <string>

#include "ConsoleLoader.h"
#include "GuardedMemory.h"
#include "GuestCpu.h"
#include "SimulatedHost.h"

namespace varnel::console {

class HostBridge : public TrapHandler, public ImportResolver {
public:
    enum Trap : uint32_t {
        kTrapGetInterface,
        kTrapGetTickCount,  // IVarnelHostOs, in table order
        kTrapSleep,
        kTrapAllocateMemory,
        kTrapFreeMemory,
        kTrapGetKernelVersion,
        kTrapReadSMBusValue,
        kTrapSendSMCMessage,
        kTrapWriteSMBusValue,
        kTrapPrint,
        kTrapGetProcessHeap,
        kTrapHeapAlloc,
        kTrapHeapFree,
        kTrapCount,
    };

    HostBridge(GuestCpu& cpu, host::GuardedMemory& heap) : cpu_(cpu), heap_(heap) {}

    // Maps the host's objects, the PluginDllArgs that name the module as loaded and the page
    // whose address is the process heap's handle.
    bool Prepare(const std::string& modulePath);
    // An operation begins, which may take timeoutSeconds (--timeout): the time it sleeps in the
    // host's Sleep, with its instructions at the console's clock, counts against that (HostClock.h).
    void BeginOperation(const std::string& operation, uint32_t timeoutSeconds);
    // What the operation slept in the host's Sleep so far, in milliseconds.
    uint64_t SleptMilliseconds() const { return sleptMilliseconds_; }
    // The host model that the guest's host object stands for, or null for none.
    void SetHost(host::SimulatedHost* host) { host_ = host; }
    uint32_t KernelHost() const { return host_ != nullptr ? area_ + kKernelHostObject : 0; }
    uint32_t DllArgs() const { return area_ + kDllArgs; }

    TrapAnswer OnTrap(uint32_t trap, GuestCpu& cpu) override;
    uint32_t Resolve(const std::string& dll, const std::string& name) override;
    std::string Offered() const override;

    // Where each of the host's objects lies in the host's area (KernelHost() is the first): a
    // pointer to its table of operations, one trap per operation in table order.
    static const uint32_t kKernelHostObject = 0x00;
    static const uint32_t kOsObject = 0x10;
    static const uint32_t kConsoleObject = 0x20;

private:
    // Where each table, the PluginDllArgs and the module's path lie in the host's area.
    static const uint32_t kKernelHostTable = 0x40;
    static const uint32_t kOsTable = 0x60;
    static const uint32_t kConsoleTable = 0xA0;
    static const uint32_t kDllArgs = 0x100;
    static const uint32_t kModulePath = 0x200;

    void Put(uint32_t offset, uint32_t value);
    // Ends the run when a member of the host's interfaces is called with a this that is not the
    // object whose table holds it.
    void CheckThis(uint32_t trap, uint32_t self) const;
    static void* Pointer(uint32_t address) { return GuestSpace::Host(address); }
    // The host's Sleep: the console's time moves on; past --timeout the operation is a hang.
    void Sleep(host::SimulatedHost& host, uint32_t milliseconds);

    GuestCpu& cpu_;
    host::GuardedMemory& heap_;
    host::SimulatedHost* host_ = nullptr;
    uint32_t area_ = 0;
    uint32_t heapHandle_ = 0;  // an opaque token: a page the plug-in cannot touch
    std::string operation_;
    uint32_t timeoutSeconds_ = 0;
    uint64_t operationStart_ = 0;  // the CPU's instruction count as the operation began
    uint64_t sleptMilliseconds_ = 0;
    bool sleptForever_ = false;
};

}  // namespace varnel::console

#endif  // VARNEL_CONSOLE_ENGINE_HOST_BRIDGE_H
