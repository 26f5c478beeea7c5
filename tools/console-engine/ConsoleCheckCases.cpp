#include "ConsoleCheckCases.h"

#include <string>

#include "ChildProcesses.h"
#include "ExitStatus.h"
#include "WireCodec.h"

namespace varnel::console {
namespace {

const char kEngine[] = "console";

// The case's record from its process; a process that did not end well, or whose record is not
// whole and the case's own, gives a failure of the case that names what happened.
wire::CaseRecord ReadCase(const checktable::CheckDefinition& check, bool whole, const std::string& text) {
    wire::RecordReader reader;
    std::vector<wire::Record> records;
    reader.Feed(text, &records);
    reader.Finish();
    if (whole && !reader.Broken() && records.size() == 1 && records[0].kind == wire::RecordKind::Case &&
        records[0].caseRecord.id == check.id) {
        return records[0].caseRecord;
    }
    wire::CaseRecord failed;
    failed.id = check.id;
    failed.verdict = wire::Verdict::Fail;
    failed.reason =
        "the console engine's process for this case " +
        (whole ? "did not finish (" + (reader.Broken() ? reader.Why() : "no record of its own") + ")" : text);
    return failed;
}

}  // namespace

int RunCheckCases(const std::vector<const checktable::CheckDefinition*>& cases, const ConsoleRunOptions& options,
                  std::ostream& out) {
    out.flush();
    // A stop signal (the checker's, or a user's) ends every case's process with this one.
    process::StopChildrenOnSignals();
    ChildProcesses children;
    for (const checktable::CheckDefinition* check : cases) {
        children.Start([check, &options] { return wire::Encode(RunCheckOnConsole(*check, options)); });
    }
    std::vector<std::string> records(cases.size());
    size_t number = 0;
    bool whole = false;
    std::string text;
    while (children.Wait(&number, &whole, &text)) {
        wire::CaseRecord record = ReadCase(*cases[number], whole, text);
        record.engine = kEngine;
        records[number] = wire::Encode(record);
    }
    for (const std::string& record : records) out << record;
    out << wire::EncodeCasesEnd(cases.size());
    out.flush();
    return host::kExitSuccess;
}

}  // namespace varnel::console
