// A case's record as the lines the tests' tables state it in: "FIGURE <name> <number>" each,
// "INFO <text>" each, then "PASS", "WARN: <reason>" or "FAIL: <reason>".
#ifndef VARNEL_TESTS_VERDICT_LINES_H
#define VARNEL_TESTS_VERDICT_LINES_H

#include <cstdint>
#include <string>
#include <vector>

#include "WireRecord.h"

inline std::vector<std::string> VerdictLines(const varnel::wire::CaseRecord& record) {
    std::vector<std::string> lines;
    for (const varnel::wire::Figure& figure : record.figures) {
        lines.push_back("FIGURE " + figure.name + " " + std::to_string(static_cast<uint64_t>(figure.value)));
    }
    for (const std::string& info : record.info) lines.push_back("INFO " + info);
    switch (record.verdict) {
        case varnel::wire::Verdict::Pass: lines.push_back("PASS"); break;
        case varnel::wire::Verdict::Warn: lines.push_back("WARN: " + record.reason); break;
        case varnel::wire::Verdict::Fail: lines.push_back("FAIL: " + record.reason); break;
    }
    return lines;
}

#endif  // VARNEL_TESTS_VERDICT_LINES_H
