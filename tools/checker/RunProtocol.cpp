/*
 * Judges one simulator process by how it ended and what it printed, and gives one result per
 * requested id. ReadCasesOutput first looks at the process's end, then files each decoded record
 * under its case, then checks the stream as a whole. A doubt about the process or the stream drops
 * every verdict through CasesNotFinished, while a doubt about one case fails only that case.
 */
#include "RunProtocol.h"

#include "Text.h"
#include "WireCodec.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace varnel::check {
namespace {

// DidNotFinish knows such results by this prefix alone, so NotFinished must go on putting it
// first.
constexpr std::string_view kNotFinished = "the check did not finish (";

std::string NotFinished(const std::string& what) { return std::string(kNotFinished) + what + ")"; }

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// %g drops trailing zeros, so a deadline of 30.0 reads "30 s".
std::string EndText(const CasesEnd& end) {
    char text[96];
    switch (end.kind) {
        case CasesEnd::Kind::Exited: std::snprintf(text, sizeof text, "it exited with status %d", end.code); break;
        case CasesEnd::Kind::Signalled: std::snprintf(text, sizeof text, "it was killed by signal %d", end.code); break;
        case CasesEnd::Kind::DeadlinePassed:
            std::snprintf(text, sizeof text,
                          "no end within the checker's deadline of %g s; its process group was killed",
                          end.deadlineSeconds);
            break;
        case CasesEnd::Kind::OutputTooLong:
            std::snprintf(text, sizeof text, "it printed more than the checker reads; its process group was killed");
            break;
    }
    return text;
}

// A verdict that is neither Pass nor Warn becomes Fail, so an unexpected value can't count as a
// pass.
CheckResult FromRecord(const wire::CaseRecord& record) {
    CheckResult result;
    result.id = record.id;
    result.status = record.verdict == wire::Verdict::Pass   ? Status::Pass
                    : record.verdict == wire::Verdict::Warn ? Status::Warn
                                                            : Status::Fail;
    result.reason = Escaped(record.reason);
    for (const wire::Figure& figure : record.figures) result.figures.emplace_back(figure.name, figure.value);
    for (const std::string& info : record.info) result.info.push_back(Escaped(info));
    return result;
}

}  // namespace

std::string VerdictCaseId(std::string_view line) {
    wire::Record record;
    return wire::Decode(line, &record) && record.kind == wire::RecordKind::Case ? record.caseRecord.id : "";
}

bool DidNotFinish(const CheckResult& result) {
    return result.status == Status::Fail && StartsWith(result.reason, kNotFinished);
}

std::vector<CheckResult> CasesNotFinished(const std::vector<std::string>& ids, const std::string& what) {
    std::vector<CheckResult> results;
    for (const std::string& id : ids) results.push_back(CheckResult::Fail(id, NotFinished(what)));
    return results;
}

std::vector<CheckResult> ReadCasesOutput(const std::vector<std::string>& ids, std::string_view output,
                                         const CasesEnd& end) {
    // The output of a process that was killed or cut off is not even decoded, so verdicts it had
    // already printed are lost on purpose.
    if (end.kind != CasesEnd::Kind::Exited) return CasesNotFinished(ids, EndText(end));

    wire::RecordReader reader;
    std::vector<wire::Record> records;
    reader.Feed(output, &records);
    reader.Finish();
    // The slots run parallel to `ids`, which puts the results in the requested order however the
    // records arrive.
    std::vector<std::optional<CheckResult>> results(ids.size());
    std::vector<std::string> broken(ids.size());  // why a case did not finish, or empty
    bool endSeen = false;
    for (const wire::Record& record : records) {
        // A second END counts as a record after END too.
        if (endSeen) return CasesNotFinished(ids, "a record after END");
        if (record.kind == wire::RecordKind::CasesEnd) {
            // The number is held against the cases asked for, not the records received. With three
            // ids, two records and an END of 3 pass here, and the third case alone fails below
            // with "no verdict line".
            if (record.cases != ids.size())
                return CasesNotFinished(
                    ids, "an END of " + std::to_string(record.cases) + " cases, not " + std::to_string(ids.size()));
            endSeen = true;
            continue;
        }
        if (record.kind != wire::RecordKind::Case) return CasesNotFinished(ids, "a record not in the protocol");
        // The search stops at the first equal id, so the ids must be distinct: the second of two
        // equal ones would never get a record.
        size_t index = 0;
        while (index < ids.size() && ids[index] != record.caseRecord.id) ++index;
        if (index == ids.size())
            return CasesNotFinished(ids,
                                    "a record of no case it was asked for: '" + Escaped(record.caseRecord.id) + "'");
        // `broken` remembers the clash after the slot is emptied, so a third record for the same
        // case can't fill it again.
        if (results[index] || !broken[index].empty()) {
            broken[index] = "two verdict lines";
            results[index].reset();
            continue;
        }
        results[index] = FromRecord(record.caseRecord);
    }
    // A stream the process broke says nothing sure about any case, whatever came before.
    if (reader.Broken()) {
        const std::string ending = end.code != 0 ? ", and " + EndText(end) : "";
        return CasesNotFinished(ids, reader.Why() + ending);
    }
    if (!endSeen) {
        // A nonzero status is added to the reason, as in "no END line, and it exited with status
        // 3".
        const std::string ending = end.code != 0 ? ", and " + EndText(end) : "";
        return CasesNotFinished(ids, "no END line" + ending);
    }
    // Even a complete stream does not count when the status is nonzero.
    if (end.code != 0) return CasesNotFinished(ids, EndText(end) + " after END");

    std::vector<CheckResult> kept;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (results[i]) {
            kept.push_back(std::move(*results[i]));
        } else {
            // An empty `broken` entry here means that no record came for the case.
            kept.push_back(CheckResult::Fail(ids[i], NotFinished(broken[i].empty() ? "no verdict line" : broken[i])));
        }
    }
    return kept;
}

}  // namespace varnel::check
