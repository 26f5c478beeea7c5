// IVarnelHostOs: the host's operating-system services, a plug-in's only way to the hardware.
//
// Implemented by: the host.            Called by: plug-ins.
// Obtained with IVarnelKernelHost::GetInterface(kVarnelHostOsName); borrowed, never released.
//
// ABI: the position of each operation in the table is part of the contract, so operations are only
// ever added at the end. A host fills every slot, even if only to report E_NOTIMPL, since a
// plug-in may call any of them.
#ifndef VARNEL_HOST_OS_H
#define VARNEL_HOST_OS_H

#include <stdint.h>

#include "VarnelResult.h"

// The name under which the host hands out its OS services.
const char kVarnelHostOsName[] = "IVarnelHostOs";

class IVarnelHostOs {
public:
    // 1. Milliseconds since the console started; wraps around after about 49 days.
    virtual uint32_t GetTickCount() = 0;

    // 2. Suspends the calling thread for at least the given number of milliseconds.
    //    Plug-ins should not call it from OnFrameMove or OnRender: the host's frame waits for it.
    virtual void Sleep(uint32_t milliseconds) = 0;

    // 3. Allocates a block of memory from the host's heap; null when the heap is exhausted.
    //    The caller owns the block and gives it back with FreeMemory.
    virtual void* AllocateMemory(uint32_t bytes) = 0;

    // 4. Gives back a block from AllocateMemory; null is ignored.
    virtual void FreeMemory(void* block) = 0;

    // 5. The version of the console's kernel as the host reports it, or 0 when unknown.
    virtual uint32_t GetKernelVersion() = 0;

    // 6. Reads a register of a device on the SMBus.
    //    address: the device's SMBus address; reg: the register number; readWord: true to read
    //    16 bits, false for a single byte; value: receives the value read, owned by the caller.
    virtual HRESULT ReadSMBusValue(uint8_t address, uint8_t reg, bool readWord, uint32_t* value) = 0;

    // 7. Sends one 16-byte message to the System Management Controller and receives its 16-byte
    //    reply. Both buffers belong to the caller; reply may be null when none is wanted.
    virtual HRESULT SendSMCMessage(const uint8_t* request, uint8_t* reply) = 0;

    // 8. Writes a register of a device on the SMBus (SmcLed.h lists the SMC's LED registers).
    //    address: the device's SMBus address; reg: the register number; writeWord: true to write
    //    16 bits, false to write the low byte of value alone; value: the value to write.
    //    Returns: S_OK when the device took the value, a failure code otherwise.
    virtual HRESULT WriteSMBusValue(uint8_t address, uint8_t reg, bool writeWord, uint32_t value) = 0;

protected:
    ~IVarnelHostOs() = default;
};

#endif  // VARNEL_HOST_OS_H
