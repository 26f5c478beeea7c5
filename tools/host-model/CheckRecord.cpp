/*
 * Collects what a worker reports during one run check and turns it into a case record. The adding
 * methods sort findings into failures and warnings, and samples into one slot per timed operation;
 * Verdict then reads all of it without changing it. The run's exit status outranks the findings,
 * and failures outrank warnings. ParseCheckIds stands apart and picks the checks to run.
 */
#include "CheckRecord.h"

#include <algorithm>

#include "ExitStatus.h"

namespace varnel::host {

namespace {

// The operations whose times a check reports, as the worker names them.
const char* const kTimedNames[] = {"OnInitialize", "OnFrameMove", "OnRender", "OnNotify"};

// Whether operation is name, alone or followed by " (...)".
bool IsOperation(const std::string& operation, const std::string& name) {
    // The character after the name must be a space or the end, so "OnRender (frame 3)" matches
    // OnRender but "OnRenderer" does not.
    return operation.compare(0, name.size(), name) == 0 &&
           (operation.size() == name.size() || operation[name.size()] == ' ');
}

// A finding's reason without the " (in OPERATION)" that says where it was found.
std::string WithoutPlace(const std::string& reason) {
    // The last " (in " is the one cut at, so an earlier one inside the reason itself survives.
    size_t at = reason.rfind(" (in ");
    return at == std::string::npos ? reason : reason.substr(0, at);
}

}  // namespace

// The vector is appended to and not cleared: entries already in it count as duplicates, and a
// false return leaves the ids accepted so far in place.
bool ParseCheckIds(const std::string& list, std::vector<const checktable::CheckDefinition*>* cases) {
    size_t begin = 0;
    for (;;) {
        size_t end = list.find(',', begin);
        // For "frames,no-host" the first comma is at 6, giving "frames"; the search resumes at 7
        // and finds no comma, so the rest is the last id.
        std::string id = list.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        const checktable::CheckDefinition* check = checktable::FindCheck(id);
        if (check == nullptr || check->kind != checktable::CheckKind::Run) {
            return false;
        }
        for (const checktable::CheckDefinition* listed : *cases) {
            if (listed == check) {
                return false;
            }
        }
        cases->push_back(check);
        if (end == std::string::npos) {
            return true;
        }
        begin = end + 1;
    }
}

void CheckRecord::AddFinding(const std::string& report) {
    // A first letter other than F makes a warning. Without a space in second place the whole
    // report is kept as the reason.
    AddFinding(!report.empty() && report[0] == 'F', report.size() >= 2 && report[1] == ' ' ? report.substr(2) : report);
}

void CheckRecord::AddFinding(bool failure, const std::string& reason) {
    Findings& findings = failure ? failures_ : warnings_;
    // Counted before the search for repeats, so the total includes repeated and unshown findings.
    ++findings.count;
    for (const std::string& shown : findings.reasons) {
        // The place is ignored in the comparison, so the reason shown keeps the place where it was
        // first found.
        if (WithoutPlace(shown) == WithoutPlace(reason)) {
            return;
        }
    }
    if (findings.reasons.size() < kShownFindings) {
        findings.reasons.push_back(reason.substr(0, kReasonBytes));
    }
}

void CheckRecord::AddInfo(const std::string& text) {
    if (infos_.size() < kMaxInfos) {
        infos_.push_back(text);
    }
}

void CheckRecord::Add(Samples* samples, const std::string& operation, uint64_t value) {
    // The index ties samples to kTimedNames, so the sample arrays need an element for each name.
    // An operation that matches none is dropped.
    for (uint32_t i = 0; i < 4; ++i) {
        if (IsOperation(operation, kTimedNames[i])) {
            samples[i].values.push_back(value);
            samples[i].longest = std::max(samples[i].longest, value);
            return;
        }
    }
}

void CheckRecord::AddFigure(const std::string& name, uint64_t value) {
    figures_.push_back({name, static_cast<double>(value)});
}

void CheckRecord::AddTiming(const std::string& operation, uint32_t microseconds) {
    Add(times_, operation, microseconds);
}

void CheckRecord::AddInstructions(const std::string& operation, uint64_t instructions) {
    Add(instructions_, operation, instructions);
}

void CheckRecord::AddFigures(const Samples* samples, const std::string& unit, std::vector<wire::Figure>* figures) {
    for (uint32_t i = 0; i < 4; ++i) {
        // A copy, because sorting must not disturb the recorded order.
        std::vector<uint64_t> values = samples[i].values;
        if (values.empty()) {
            continue;
        }
        std::sort(values.begin(), values.end());
        std::string name = kTimedNames[i];
        // For an even count this takes the upper of the two middle values: 1, 2, 3, 9 gives index
        // 2, so 3.
        figures->push_back({name + ".median_" + unit, static_cast<double>(values[values.size() / 2])});
        figures->push_back({name + ".longest_" + unit, static_cast<double>(samples[i].longest)});
    }
}

wire::CaseRecord CheckRecord::Verdict(const checktable::CheckDefinition& check, unsigned status,
                                      const std::string& message) const {
    wire::CaseRecord record;
    record.id = check.id;
    // Figures and info lines are filled in before the status is looked at, so a failed run carries
    // them too.
    if (check.figures) {
        AddFigures(times_, "us", &record.figures);
        AddFigures(instructions_, "instructions", &record.figures);
        record.figures.insert(record.figures.end(), figures_.begin(), figures_.end());
    }
    record.info = infos_;
    // A run that ended badly reports only its message; the findings gathered until then are left
    // out.
    if (status != kExitSuccess) {
        record.verdict = wire::Verdict::Fail;
        record.reason = message.empty() ? std::string("the run did not finish") : message;
        return record;
    }
    // Once there is a failure, the warnings are neither shown nor counted.
    const Findings& findings = failures_.count > 0 ? failures_ : warnings_;
    if (findings.count == 0) {
        return record;
    }
    record.verdict = failures_.count > 0 ? wire::Verdict::Fail : wire::Verdict::Warn;
    for (size_t i = 0; i < findings.reasons.size(); ++i) {
        record.reason += (i > 0 ? "; " : "") + findings.reasons[i];
    }
    // One reason found three times reads "reason; 3 findings in all", since the list holds it
    // once.
    if (findings.count > findings.reasons.size()) {
        record.reason += "; " + std::to_string(findings.count) + " findings in all";
    }
    return record;
}

}  // namespace varnel::host
