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

void CheckRecord::AddTiming(const std::string& operation, uint32_t microseconds) {
    for (uint32_t i = 0; i < 4; ++i) {
        if (IsOperation(operation, kTimedNames[i])) {
            samples_[i].values.push_back(microseconds);
            samples_[i].longest = std::max(samples_[i].longest, microseconds);
            return;
        }
    }
}

std::vector<std::string> CheckRecord::Verdict(const checks::CheckDefinition& check, unsigned status,
                                              const std::string& message) const {
    std::vector<std::string> lines;
    if (check.figures) {
        for (uint32_t i = 0; i < 4; ++i) {
            std::vector<uint32_t> values = samples_[i].values;
            if (values.empty()) {
                continue;
            }
            std::sort(values.begin(), values.end());
            std::string name = kTimedNames[i];
            lines.push_back("FIGURE " + name + ".median_us " + std::to_string(values[values.size() / 2]));
            lines.push_back("FIGURE " + name + ".longest_us " + std::to_string(samples_[i].longest));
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
