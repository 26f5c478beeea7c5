// Turns each call of the plug-in into the host into one line of output, indented under the
// plug-in operation that made it. Used by the worker, which sends the lines to the supervisor.
#ifndef VARNEL_HOST_SIMULATOR_EVENT_PRINTER_H
#define VARNEL_HOST_SIMULATOR_EVENT_PRINTER_H

#include "SimulatedHost.h"
#include "Text.h"
#include "VarnelResult.h"

// The most bytes of a Print text shown on its line; a longer text is shown cut, with its length.
const uint32_t kPrintShownBytes = 96;

class EventPrinter : public HostEventSink {
public:
    // Starts an operation; its heading is printed with the first host call or with its result.
    // operation names it in failure messages (e.g. "OnRender (frame 2)").
    void Begin(const char* prefix, const char* call, const char* operation);
    void End(const char* name, HRESULT result);

    // Formats one host call. A bad pointer from the plug-in ends the run (status 9) naming the
    // host operation that was handed it.
    void OnHostEvent(const HostEvent& event) override;

    // Formats one event into line, as OnHostEvent shows it.
    static void Format(const HostEvent& event, LineBuffer& line);

private:
    char prefix_[32] = {};
    char call_[96] = {};
    char operation_[64] = {};
    bool headed_ = false;
};

#endif  // VARNEL_HOST_SIMULATOR_EVENT_PRINTER_H
