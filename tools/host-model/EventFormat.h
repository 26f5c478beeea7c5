// How the simulator shows each call of a plug-in into the host: one line per call, with devices,
// registers and results by name. Pure code, used by the worker's event printer (EventPrinter.h).
#ifndef VARNEL_HOST_MODEL_EVENT_FORMAT_H
#define VARNEL_HOST_MODEL_EVENT_FORMAT_H

#include <stdint.h>

#include <string>

#include "SimulatedHost.h"

namespace varnel::host {

// The most bytes of a Print text shown on its line; a longer text is shown cut, with its length.
const uint32_t kPrintShownBytes = 96;

// The line for one host call, e.g. `Print("Enabling green led...")`.
// The host operation's name: "Print", "ReadSMBusValue", ...
const char* HostCallName(HostCall call);
std::string FormatHostEvent(const HostEvent& event);

// What a run fails with when the plug-in handed the host a pointer it cannot read (the event has
// badPointer set), naming the host operation and the plug-in's operation.
std::string BadPointerMessage(const HostEvent& event, const std::string& operation);

}  // namespace varnel::host

#endif  // VARNEL_HOST_MODEL_EVENT_FORMAT_H
