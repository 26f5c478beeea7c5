// What the supervisor gives the native checker for `--check-cases`: one case record per run check
// on its standard output (tools/wire), the end of the cases after the last, and, for
// --transcripts, each check's event lines in a file of its own.
#ifndef VARNEL_WINDOWS_ENGINE_CHECKER_OUTPUT_H
#define VARNEL_WINDOWS_ENGINE_CHECKER_OUTPUT_H

#include <windows.h>

#include <string>
#include <string_view>

#include "WireRecord.h"

namespace varnel::windows {

// Writes the case's record, as the Windows engine's, to out.
void WriteCaseRecord(HANDLE out, wire::CaseRecord record);

// Writes the end of the cases, after the last of them (cases in all), to out.
void WriteCasesEnd(HANDLE out, size_t cases);

// Writes the check's event lines to FOLDER\<id>.txt (nothing when folder is empty). Returns false
// with *problem naming the file when it cannot be written.
bool WriteTranscriptFile(const std::wstring& folder, std::string_view id, const std::string& lines,
                         std::string* problem);

}  // namespace varnel::windows

#endif  // VARNEL_WINDOWS_ENGINE_CHECKER_OUTPUT_H
