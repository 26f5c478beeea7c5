// A run check made of a series of runs on the console engine (the fuzzer, os-error-each:
// SeriesCase.h), judged by the same series rules as on the Windows engine: each run in a fresh
// emulated console in a process of its own, as many side by side as the series asks for, so that
// a plug-in that hangs in every run costs what it costs the Windows supervisor.
#ifndef VARNEL_CONSOLE_ENGINE_CONSOLE_SERIES_H
#define VARNEL_CONSOLE_ENGINE_CONSOLE_SERIES_H

#include <string>
#include <vector>

#include "CheckTable.h"
#include "ConsoleRun.h"
#include "WireRecord.h"

namespace varnel::console {

// The series' record, its id left to the caller: info lines, then a pass or a failure.
wire::CaseRecord RunSeriesOnConsole(const checktable::CheckDefinition& check, const ConsoleRunOptions& options);

}  // namespace varnel::console

#endif  // VARNEL_CONSOLE_ENGINE_CONSOLE_SERIES_H
