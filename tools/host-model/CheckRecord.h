// What the supervisor gathers for one run check of a conformance check (`varnel-host --check`)
// from its worker's reports, and the check's verdict. Each run check is a row of
// tools/check-table/CheckTable.h; its worker carries out the row's plan as any run does, and the
// verdict comes from what the supervisor saw, as the exit status of a normal run does. Pure code.
#ifndef VARNEL_HOST_MODEL_CHECK_RECORD_H
#define VARNEL_HOST_MODEL_CHECK_RECORD_H

#include <stdint.h>

#include <string>
#include <vector>

#include "CheckTable.h"
#include "WireRecord.h"

namespace varnel::host {

// The run checks named by a comma-separated list of ids ("frames,no-host"), each once; false for
// an id that is no run check of the table, or one named twice. Both engines' --check-cases read
// their list with it.
bool ParseCheckIds(const std::string& list, std::vector<const checktable::CheckDefinition*>* cases);

class CheckRecord {
public:
    // A finding of the worker's audit: "F reason" or "W reason". The same reason found again
    // (say, in another frame) is counted, not repeated.
    void AddFinding(const std::string& report);
    // The same, told apart already: a failure's reason or a warning's.
    void AddFinding(bool failure, const std::string& reason);
    void AddInfo(const std::string& text);
    bool HasFailure() const { return failures_.count > 0; }
    // One operation's time; operation as the worker named it ("OnRender (frame 3)").
    void AddTiming(const std::string& operation, uint32_t microseconds);
    // A figure the worker measured itself, such as the peak of memory held.
    void AddFigure(const std::string& name, uint64_t value);
    // The instructions one operation executed, as the console engine counts them.
    void AddInstructions(const std::string& operation, uint64_t instructions);

    // The verdict on a run that ended with status (and message, empty on success), as the case's
    // record: its figures (for a check with figures: each timed operation's median and longest
    // time, "OnRender.median_us", or instruction count, "OnRender.median_instructions", whichever
    // the engine gave, then the worker's own), its info lines, and a pass, warning or failure. A
    // run that did not end well fails with its message; one that did fails on a failure finding,
    // warns on a warning finding and passes otherwise.
    wire::CaseRecord Verdict(const checktable::CheckDefinition& check, unsigned status,
                             const std::string& message) const;

private:
    static const uint32_t kShownFindings = 2;  // Two reasons and a count fit one line.
    static const uint32_t kMaxInfos = 4;
    static const uint32_t kReasonBytes = 223;  // A shown reason is cut to this.

    struct Findings {
        std::vector<std::string> reasons;  // At most kShownFindings.
        uint32_t count = 0;
    };

    struct Samples {
        std::vector<uint64_t> values;
        uint64_t longest = 0;
    };

    static void Add(Samples* samples, const std::string& operation, uint64_t value);
    static void AddFigures(const Samples* samples, const std::string& unit, std::vector<wire::Figure>* figures);

    Findings failures_;
    Findings warnings_;
    std::vector<std::string> infos_;
    Samples times_[4];  // One per timed operation, as kTimedNames lists them.
    Samples instructions_[4];
    std::vector<wire::Figure> figures_;  // as reported
};

}  // namespace varnel::host

#endif  // VARNEL_HOST_MODEL_CHECK_RECORD_H
