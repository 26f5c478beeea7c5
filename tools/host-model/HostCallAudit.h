// What a conformance check makes of one call of a plug-in into the host: whether its arguments are
// ones a console host can take (texts readable and terminated within kAuditTextLimit, an SMBus
// device that the console has, an SMC register that the SMC documents), and whether a write would
// change the console itself, which a plug-in may mean to do but an author should know of.
//
// Pure code: the worker calls it for every host call once a run plan asks for an audit, and the
// native tests call it with a table of events.
#ifndef VARNEL_HOST_MODEL_HOST_CALL_AUDIT_H
#define VARNEL_HOST_MODEL_HOST_CALL_AUDIT_H

#include <stdint.h>

#include <string>

#include "SimulatedHost.h"

namespace varnel::host {

// The longest text a plug-in may hand the host, its NUL not counted.
const uint32_t kAuditTextLimit = 64 * 1024 - 1;

enum class AuditLevel { None, Warning, Failure };

struct AuditFinding {
    AuditLevel level;
    std::string reason;  // What was seen, e.g. "Print was handed a null text"; empty for None.
};

// Judges one host call as the simulated host reported it.
AuditFinding AuditHostCall(const HostEvent& event);

}  // namespace varnel::host

#endif  // VARNEL_HOST_MODEL_HOST_CALL_AUDIT_H
