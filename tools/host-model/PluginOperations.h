// The plug-in's operations as both engines drive them: each call under its heading in the event
// printer, its result, the frames with their clock and their notification, and a failed
// OnInitialize as the end of the run. How a call reaches the plug-in is the engine's
// (PluginCaller): the Windows worker calls it natively with the stack checked, the console engine
// runs it on the emulated CPU.
#ifndef VARNEL_HOST_MODEL_PLUGIN_OPERATIONS_H
#define VARNEL_HOST_MODEL_PLUGIN_OPERATIONS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "EventPrinter.h"
#include "RunOutput.h"
#include "SimulatedHost.h"
#include "VarnelResult.h"

namespace varnel::host {

// The operations' slots in IVarnelLoaderPlugin's dispatch table.
const uint32_t kSlotOnInitialize = 0;
const uint32_t kSlotOnFrameMove = 1;
const uint32_t kSlotOnRender = 2;
const uint32_t kSlotOnNotify = 3;

class PluginCaller {
public:
    // Calls the operation at slot of the plug-in object's table with 32-bit arguments (a host
    // and an args record are passed as the engine's handles for them). name is the interface's
    // ("OnRender"); operation names the call in messages ("OnRender (frame 2)").
    virtual HRESULT CallOperation(uint32_t slot, const std::vector<uint32_t>& arguments, const std::string& name,
                                  const std::string& operation) = 0;

protected:
    ~PluginCaller() = default;
};

class PluginOperations {
public:
    PluginOperations(PluginCaller& caller, EventPrinter& printer, RunOutput& output)
        : caller_(caller), printer_(printer), output_(output) {}

    // OnInitialize(host, args), host 0 for none; a failure code ends the run (status 8) unless
    // anyResult. Its result.
    HRESULT Initialize(uint32_t host, uint32_t args, bool anyResult);
    // One frame: the host's clock (when there is a host) moves on, then OnFrameMove, OnRender
    // and OnNotify with the frame's event.
    void Frame(uint32_t frame, SimulatedHost* host);
    // OnNotify(event, data), outside the frames: data as the engine's handle, shown as the
    // words dataShown ("null", "64 bytes").
    void Notify(int32_t event, uint32_t data = 0, const std::string& dataShown = "null");

private:
    void Call(const std::string& prefix, uint32_t slot, const std::vector<uint32_t>& arguments, const std::string& call,
              const std::string& name, const std::string& operation);

    PluginCaller& caller_;
    EventPrinter& printer_;
    RunOutput& output_;
    HRESULT last_ = S_OK;
};

}  // namespace varnel::host

#endif  // VARNEL_HOST_MODEL_PLUGIN_OPERATIONS_H
