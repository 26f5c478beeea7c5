// A run's transcript: its event lines, every line it showed but the one that names the module's
// path, which differs from one folder to the next. --record writes it, --expect compares a run
// with one (the first lines of a diff and status 23 when they differ), on either engine.
#ifndef VARNEL_FRONT_END_TRANSCRIPT_H
#define VARNEL_FRONT_END_TRANSCRIPT_H

#include <optional>
#include <string>

namespace varnel::front {

enum class TranscriptMode { None, Record, Expect };

// After a run whose standard output was `output`: the transcript written (Record) or compared
// (Expect, the diff printed on standard output). Returns the error line and status for a failure
// (3: the transcript cannot be written; 23: the run differs), or nothing.
struct TranscriptFailure {
    int status;
    std::string message;
};
std::optional<TranscriptFailure> FinishTranscript(TranscriptMode mode, const std::string& path,
                                                  const std::string& output);

}  // namespace varnel::front

#endif  // VARNEL_FRONT_END_TRANSCRIPT_H
