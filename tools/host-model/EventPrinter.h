// Turns each call of the plug-in into the host into one line of output, indented under the
// plug-in operation that made it, and writes the lines to the run's output. Used by both engines:
// the Windows worker and the console engine.
#ifndef VARNEL_HOST_MODEL_EVENT_PRINTER_H
#define VARNEL_HOST_MODEL_EVENT_PRINTER_H

#include <string>

#include "RunOutput.h"
#include "SimulatedHost.h"
#include "VarnelResult.h"

namespace varnel::host {

class EventPrinter : public HostEventSink {
public:
    explicit EventPrinter(RunOutput& output) : output_(output) {}

    // Starts an operation; its heading is printed with the first host call or with its result.
    // operation names it in failure messages (e.g. "OnRender (frame 2)").
    void Begin(const std::string& prefix, const std::string& call, const std::string& operation);
    void End(const std::string& name, HRESULT result);

    // Shows one host call. A bad pointer from the plug-in ends the run (status 9) naming the
    // host operation that was handed it.
    void OnHostEvent(const HostEvent& event) override;

private:
    RunOutput& output_;
    std::string prefix_;
    std::string call_;
    std::string operation_;
    bool headed_ = false;
};

}  // namespace varnel::host

#endif  // VARNEL_HOST_MODEL_EVENT_PRINTER_H
