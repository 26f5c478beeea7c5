#include "CheckRecord.h"

#include <algorithm>

#include "ExitStatus.h"

namespace varnel::host {

namespace {

// The operations whose times a check reports, as the worker names them.
const char* const kTimedNames[] = {"OnInitialize", "OnFrameMove", "OnRender", "OnNotify"};

// Whether operation is name, alone or followed by " (...)".
bool IsOperation(const std::string& operation, const std::string& name) {
    return operation.compare(0, name.size(), name) == 0 &&
           (operation.size() == name.size() || operation[name.size()] == ' ');
}

// A finding's reason without the " (in OPERATION)" that says where it was found.
std::string WithoutPlace(const std::string& reason) {
    size_t at = reason.rfind(" (in ");
    return at == std::string::npos ? reason : reason.substr(0, at);
}

}  // namespace

bool ParseCheckIds(const std::string& list, std::vector<const checktable::CheckDefinition*>* cases) {
    size_t begin = 0;
    for (;;) {
        size_t end = list.find(',', begin);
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
    Findings& findings = !report.empty() && report[0] == 'F' ? failures_ : warnings_;
    std::string reason = report.size() >= 2 && report[1] == ' ' ? report.substr(2) : report;
    ++findings.count;
    for (const std::string& shown : findings.reasons) {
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
    for (uint32_t i = 0; i < 4; ++i) {
        if (IsOperation(operation, kTimedNames[i])) {
            samples[i].values.push_back(value);
            samples[i].longest = std::max(samples[i].longest, value);
            return;
        }
    }
}

void CheckRecord::AddFigure(const std::string& report) {
    const size_t space = report.find(' ');
    if (space != std::string::npos && space > 0 && space + 1 < report.size() &&
        report.find_first_not_of("0123456789", space + 1) == std::string::npos) {
        figures_.push_back(report);
    }
}

void CheckRecord::AddTiming(const std::string& operation, uint32_t microseconds) {
    Add(times_, operation, microseconds);
}

void CheckRecord::AddInstructions(const std::string& operation, uint64_t instructions) {
    Add(instructions_, operation, instructions);
}

void CheckRecord::AddFigures(const Samples* samples, const std::string& unit, std::vector<std::string>* lines) {
    for (uint32_t i = 0; i < 4; ++i) {
        std::vector<uint64_t> values = samples[i].values;
        if (values.empty()) {
            continue;
        }
        std::sort(values.begin(), values.end());
        std::string name = kTimedNames[i];
        lines->push_back("FIGURE " + name + ".median_" + unit + " " + std::to_string(values[values.size() / 2]));
        lines->push_back("FIGURE " + name + ".longest_" + unit + " " + std::to_string(samples[i].longest));
    }
}

std::vector<std::string> CheckRecord::Verdict(const checktable::CheckDefinition& check, unsigned status,
                                              const std::string& message) const {
    std::vector<std::string> lines;
    if (check.figures) {
        AddFigures(times_, "us", &lines);
        AddFigures(instructions_, "instructions", &lines);
        for (const std::string& figure : figures_) {
            lines.push_back("FIGURE " + figure);
        }
    }
    for (const std::string& info : infos_) {
        lines.push_back("INFO " + info);
    }
    if (status != kExitSuccess) {
        lines.push_back("FAIL: " + (message.empty() ? std::string("the run did not finish") : message));
        return lines;
    }
    const Findings& findings = failures_.count > 0 ? failures_ : warnings_;
    if (findings.count == 0) {
        lines.push_back("PASS");
        return lines;
    }
    std::string verdict = failures_.count > 0 ? "FAIL: " : "WARN: ";
    for (size_t i = 0; i < findings.reasons.size(); ++i) {
        verdict += (i > 0 ? "; " : "") + findings.reasons[i];
    }
    if (findings.count > findings.reasons.size()) {
        verdict += "; " + std::to_string(findings.count) + " findings in all";
    }
    lines.push_back(verdict);
    return lines;
}

}  // namespace varnel::host
