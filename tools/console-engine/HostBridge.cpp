#include "HostBridge.h"

#include <cstring>

#include "Format.h"
#include "FrameCycleBudget.h"
#include "HostClock.h"
#include "RunFailure.h"

namespace varnel::console {
namespace {

// The plug-in runtime's kernel32 functions (PluginModule/kernel32.def): all a plug-in may import.
const char kKernel32[] = "kernel32.dll";
const char kGetProcessHeap[] = "GetProcessHeap";
const char kHeapAlloc[] = "HeapAlloc";
const char kHeapFree[] = "HeapFree";

const uint32_t kGuestDllArgsBytes = 12;
const uint32_t kSmcMessageBytes = 16;  // a request and a reply of SendSMCMessage
const uint32_t kHostVersion = 1;  // the simulator's, as the Windows engine gives it

uint32_t Low(const void* pointer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)); }

// A byte or a bool passed in a 32-bit stack slot: only its low byte counts.
uint8_t Byte(uint32_t slot) { return static_cast<uint8_t>(slot & 0xFF); }

}  // namespace

bool HostBridge::Prepare(const std::string& modulePath) {
    const uint32_t size = kModulePath + static_cast<uint32_t>(modulePath.size()) + 1;
    area_ = cpu_.Space().Map(0, size, "the host's objects");
    heapHandle_ = cpu_.Space().Map(0, kPageBytes, "the process heap's handle");
    if (area_ == 0 || heapHandle_ == 0) return false;
    Put(kKernelHostObject, area_ + kKernelHostTable);
    Put(kOsObject, area_ + kOsTable);
    Put(kConsoleObject, area_ + kConsoleTable);
    Put(kKernelHostTable, cpu_.TrapAddress(kTrapGetInterface));
    for (uint32_t slot = 0; slot < kTrapWriteSMBusValue - kTrapGetTickCount + 1; ++slot) {
        Put(kOsTable + 4 * slot, cpu_.TrapAddress(kTrapGetTickCount + slot));
    }
    Put(kConsoleTable, cpu_.TrapAddress(kTrapPrint));
    // PluginDllArgs as a 32-bit plug-in sees it: size, hostVersion, modulePath.
    Put(kDllArgs, kGuestDllArgsBytes);
    Put(kDllArgs + 4, kHostVersion);
    Put(kDllArgs + 8, area_ + kModulePath);
    std::memcpy(GuestSpace::Host(area_ + kModulePath), modulePath.c_str(), modulePath.size() + 1);
    cpu_.Space().SetAccess(area_, size, kGuestRead);
    return true;
}

void HostBridge::BeginOperation(const std::string& operation, uint32_t timeoutSeconds) {
    operation_ = operation;
    timeoutSeconds_ = timeoutSeconds;
    operationStart_ = cpu_.Instructions();
    sleptMilliseconds_ = 0;
    sleptForever_ = false;
}

void HostBridge::Sleep(host::SimulatedHost& host, uint32_t milliseconds) {
    host.Os()->Sleep(milliseconds);
    sleptMilliseconds_ += milliseconds;
    sleptForever_ = sleptForever_ || milliseconds == host::kSleepForever;
    const uint64_t ran = (cpu_.Instructions() - operationStart_) * 1000000 / kConsoleCpuHertz;
    const std::string hang =
        host::SleptPastTimeout(operation_, timeoutSeconds_, sleptMilliseconds_, sleptForever_, ran);
    if (!hang.empty()) throw RunFailure{host::kExitTimedOut, hang};
}

void HostBridge::Put(uint32_t offset, uint32_t value) {
    std::memcpy(GuestSpace::Host(area_ + offset), &value, sizeof value);
}

uint32_t HostBridge::Resolve(const std::string& dll, const std::string& name) {
    if (dll != kKernel32) return 0;
    if (name == kGetProcessHeap) return cpu_.TrapAddress(kTrapGetProcessHeap);
    if (name == kHeapAlloc) return cpu_.TrapAddress(kTrapHeapAlloc);
    if (name == kHeapFree) return cpu_.TrapAddress(kTrapHeapFree);
    return 0;
}

std::string HostBridge::Offered() const {
    return std::string(kKernel32) + "'s " + kGetProcessHeap + ", " + kHeapAlloc + " and " + kHeapFree;
}

// A member of the host's interfaces runs on the object whose table holds it: one called with
// another this (null, the plug-in's own object, a table entry copied into the plug-in's table)
// would run the host's code on whatever that points at, as a host built for the console does.
void HostBridge::CheckThis(uint32_t trap, uint32_t self) const {
    const bool kernel = trap == kTrapGetInterface;
    const bool console = trap == kTrapPrint;
    const uint32_t expected = area_ + (kernel ? kKernelHostObject : console ? kConsoleObject : kOsObject);
    if (self == expected) return;
    const char* object = kernel ? "IVarnelKernelHost" : console ? "IVarnelHostConsole" : "IVarnelHostOs";
    throw RunFailure{host::kExitPluginFault, std::string("the plug-in called a member of the host's ") + object +
                                                 " with this " + host::Hex(self, 8) +
                                                 (self < kNullPageBytes ? " (a null pointer)" : "") +
                                                 ", which is not the host's " + object + " object"};
}

TrapAnswer HostBridge::OnTrap(uint32_t trap, GuestCpu& cpu) {
    auto argument = [&cpu](uint32_t index) { return cpu.TrapArgument(index); };
    if (trap == kTrapGetProcessHeap) return {heapHandle_, 0};
    if (trap == kTrapHeapAlloc) {
        const uint32_t heap = argument(0);
        const uint32_t flags = argument(1);
        const uint32_t bytes = argument(2);
        return {heap == heapHandle_ ? Low(heap_.AllocateForHeap(bytes, flags)) : 0, 12};
    }
    if (trap == kTrapHeapFree) {
        // A null block is no block (TRUE, as Windows answers); a misused one ends the run.
        const uint32_t block = argument(2);
        if (argument(0) != heapHandle_) return {0, 12};
        if (block != 0) heap_.Free(Pointer(block));
        return {1, 12};
    }
    // The host's objects answer only while a host model stands behind them.
    if (host_ == nullptr) {
        throw RunFailure{host::kExitPluginFault, "the plug-in called the host's interface when it had been given none"};
    }
    CheckThis(trap, cpu.ThisArgument());
    host::SimulatedHost& host = *host_;
    IVarnelHostOs& os = *host.Os();
    switch (trap) {
        case kTrapGetInterface: {
            void* service = host.GetInterface(static_cast<const char*>(Pointer(argument(0))));
            const uint32_t object = service == nullptr                         ? 0
                                    : service == static_cast<void*>(host.Os()) ? area_ + kOsObject
                                                                               : area_ + kConsoleObject;
            return {object, 4};
        }
        case kTrapGetTickCount: return {os.GetTickCount(), 0};
        case kTrapSleep: Sleep(host, argument(0)); return {0, 4};
        case kTrapAllocateMemory: return {Low(os.AllocateMemory(argument(0))), 4};
        case kTrapFreeMemory: os.FreeMemory(Pointer(argument(0))); return {0, 4};
        case kTrapGetKernelVersion: return {os.GetKernelVersion(), 0};
        case kTrapReadSMBusValue: {
            const uint32_t value = argument(3);
            const HRESULT result = os.ReadSMBusValue(Byte(argument(0)), Byte(argument(1)), Byte(argument(2)) != 0,
                                                     static_cast<uint32_t*>(Pointer(value)));
            cpu.HostWrote(value, sizeof(uint32_t));
            return {static_cast<uint32_t>(result), 16};
        }
        case kTrapSendSMCMessage: {
            const uint32_t reply = argument(1);
            const HRESULT result = os.SendSMCMessage(static_cast<const uint8_t*>(Pointer(argument(0))),
                                                     static_cast<uint8_t*>(Pointer(reply)));
            cpu.HostWrote(reply, kSmcMessageBytes);
            return {static_cast<uint32_t>(result), 8};
        }
        case kTrapWriteSMBusValue:
            return {static_cast<uint32_t>(
                        os.WriteSMBusValue(Byte(argument(0)), Byte(argument(1)), Byte(argument(2)) != 0, argument(3))),
                    16};
        case kTrapPrint:
            return {static_cast<uint32_t>(host.Console()->Print(static_cast<const char*>(Pointer(argument(0))))), 4};
        default: return {0, 0};
    }
}

}  // namespace varnel::console
