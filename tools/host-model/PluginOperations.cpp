#include "PluginOperations.h"

#include "Format.h"
#include "RunLines.h"

namespace varnel::host {

void PluginOperations::Call(const std::string& prefix, uint32_t slot, const std::vector<uint32_t>& arguments,
                            const std::string& call, const std::string& name, const std::string& operation) {
    printer_.Begin(prefix, call, operation);
    const HRESULT result = caller_.CallOperation(slot, arguments, name, operation);
    printer_.End(name, result);
    last_ = result;
}

HRESULT PluginOperations::Initialize(uint32_t host, uint32_t args, bool anyResult) {
    Call("", kSlotOnInitialize, {host, args}, host == 0 ? "OnInitialize(null, args)" : "OnInitialize(host, args)",
         "OnInitialize", "OnInitialize");
    if (last_ < 0 && !anyResult) {
        output_.Failure(kExitInitializeFailed, "OnInitialize failed: " + ResultText(last_));
    }
    return last_;
}

void PluginOperations::Frame(uint32_t frame, SimulatedHost* host) {
    const std::string prefix = FramePrefix(frame);
    if (host != nullptr) {
        host->AdvanceClock(kFrameMilliseconds);
    }
    Call(prefix, kSlotOnFrameMove, {}, "OnFrameMove()", "OnFrameMove", FrameOperation("OnFrameMove", frame));
    Call(prefix, kSlotOnRender, {}, "OnRender()", "OnRender", FrameOperation("OnRender", frame));
    const int32_t event = FrameEvent(frame);
    Call(prefix, kSlotOnNotify, {static_cast<uint32_t>(event), 0}, NotifyCall(event), "OnNotify",
         FrameOperation("OnNotify", frame));
}

void PluginOperations::Notify(int32_t event, uint32_t data, const std::string& dataShown) {
    Call("", kSlotOnNotify, {static_cast<uint32_t>(event), data}, NotifyCall(event, dataShown), "OnNotify", "OnNotify");
}

}  // namespace varnel::host
