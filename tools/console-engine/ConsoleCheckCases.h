// `varnel-console-host --check-cases`: the run checks of the conformance check for the native
// checker, by the protocol the Windows simulator answers too. Each case runs in a process of its
// own, all side by side, as the simulator's workers do, so that a plug-in that hangs in every case
// costs one timeout, not one per case, and the checker's deadline for the process holds.
#ifndef VARNEL_CONSOLE_ENGINE_CONSOLE_CHECK_CASES_H
#define VARNEL_CONSOLE_ENGINE_CONSOLE_CHECK_CASES_H

#include <ostream>
#include <vector>

#include "CheckTable.h"
#include "ConsoleRun.h"

namespace varnel::console {

// Writes each case's record (WireCodec.h) in the order of cases, then the end of the cases;
// returns the exit status, 0.
int RunCheckCases(const std::vector<const checktable::CheckDefinition*>& cases, const ConsoleRunOptions& options,
                  std::ostream& out);

}  // namespace varnel::console

#endif  // VARNEL_CONSOLE_ENGINE_CONSOLE_CHECK_CASES_H
