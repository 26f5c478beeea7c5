// A run of the Windows engine: the module checked as Windows would take it (varnel-module
// --loader-check, against the prefix's system DLLs), then varnel-host.exe under Wine, started by
// this process itself. Its exit status is the verdict when the supervisor wrote it last on its
// standard error, as only the supervisor's own end does (a process ended from outside, say by the
// plug-in, has not finished: 11). Its standard error goes to a file, read once it has ended: Wine's
// own lines taken out, each code address named by the module's symbols (tools/symbols).
#ifndef VARNEL_FRONT_END_WINDOWS_RUN_H
#define VARNEL_FRONT_END_WINDOWS_RUN_H

#include <string>

#include "Layout.h"
#include "OptionParser.h"
#include "Transcript.h"

namespace varnel::front {

// Whether a line is one of Wine's own diagnostics, which no user of the kit is to see.
bool IsWineLine(const std::string& line);

int RunOnWindows(const Layout& layout, const options::ParsedOptions& parsed, const std::string& plugin,
                 TranscriptMode transcriptMode, const std::string& transcript);

}  // namespace varnel::front

#endif  // VARNEL_FRONT_END_WINDOWS_RUN_H
