#include "RunProtocol.h"

#include "Text.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace varnel::check {
namespace {

constexpr size_t kQuotedLineLength = 80;  // of a line that breaks the protocol, in the reason
constexpr std::string_view kEndLine = "END";
constexpr std::string_view kNotFinished = "the check did not finish (";

std::string NotFinished(const std::string& what) { return std::string(kNotFinished) + what + ")"; }

std::string QuotedLine(std::string_view line) {
    std::string text = Escaped(line.substr(0, kQuotedLineLength));
    if (line.size() > kQuotedLineLength) text += "...";
    return "'" + text + "'";
}

bool Printable(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// A plain decimal number such as 3, 12.5 or -1.
std::optional<double> Number(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    const size_t digitsStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == digitsStart) return std::nullopt;
    if (i < text.size() && text[i] == '.') {
        const size_t fractionStart = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        if (i == fractionStart) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    return std::strtod(std::string(text).c_str(), nullptr);
}

bool IsVerdict(std::string_view line) {
    return line == "PASS" || StartsWith(line, "WARN: ") || StartsWith(line, "FAIL: ");
}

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

// One case's lines as they arrive; the first break of the protocol is kept as its reason.
struct CaseState {
    CheckResult result;
    bool verdictSeen = false;
    std::string broken;  // why the case did not finish, or empty

    void Read(std::string_view line, std::string_view rest) {
        if (!broken.empty()) return;
        if (verdictSeen) {
            broken = IsVerdict(rest) ? "two verdict lines" : "a line after its verdict: " + QuotedLine(line);
        } else if (StartsWith(rest, "FIGURE ")) {
            const std::string_view figure = rest.substr(7);
            const size_t space = figure.find(' ');
            const std::string_view name = figure.substr(0, space);
            const std::optional<double> value =
                space == std::string_view::npos ? std::nullopt : Number(figure.substr(space + 1));
            if (name.empty() || !Printable(name) || !value)
                broken = "a FIGURE line without a name and a number: " + QuotedLine(line);
            else result.figures.emplace_back(std::string(name), *value);
        } else if (StartsWith(rest, "INFO ")) {
            result.info.push_back(Escaped(rest.substr(5)));
        } else if (rest == "PASS") {
            verdictSeen = true;
            result.status = Status::Pass;
        } else if ((StartsWith(rest, "WARN: ") || StartsWith(rest, "FAIL: ")) && rest.size() > 6) {
            verdictSeen = true;
            result.status = rest[0] == 'W' ? Status::Warn : Status::Fail;
            result.reason = Escaped(rest.substr(6));
        } else {
            broken = "a line not in the protocol: " + QuotedLine(line);
        }
    }
};

std::vector<std::string_view> Lines(std::string_view output) {
    std::vector<std::string_view> lines;
    while (!output.empty()) {
        const size_t newline = output.find('\n');
        std::string_view line = output.substr(0, newline);
        output = newline == std::string_view::npos ? std::string_view() : output.substr(newline + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a Windows line end
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

std::string_view VerdictCaseId(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t space = line.find(' ');
    if (space == std::string_view::npos || space == 0 || !IsVerdict(line.substr(space + 1))) return {};
    return line.substr(0, space);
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
    if (end.kind != CasesEnd::Kind::Exited) return CasesNotFinished(ids, EndText(end));

    std::vector<CaseState> cases(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) cases[i].result.id = ids[i];
    bool endSeen = false;
    for (std::string_view line : Lines(output)) {
        if (endSeen) return CasesNotFinished(ids, "a line after END: " + QuotedLine(line));
        if (line == kEndLine) {
            endSeen = true;
            continue;
        }
        const size_t space = line.find(' ');
        const std::string_view id = line.substr(0, space);
        size_t index = 0;
        while (index < ids.size() && ids[index] != id) ++index;
        if (space == std::string_view::npos || index == ids.size())
            return CasesNotFinished(ids, "a line of no case it was asked for: " + QuotedLine(line));
        cases[index].Read(line, line.substr(space + 1));
    }
    if (!endSeen) {
        const std::string ending = end.code != 0 ? ", and " + EndText(end) : "";
        return CasesNotFinished(ids, "no END line" + ending);
    }
    if (end.code != 0) return CasesNotFinished(ids, EndText(end) + " after END");

    std::vector<CheckResult> results;
    for (CaseState& state : cases) {
        if (state.broken.empty() && !state.verdictSeen) state.broken = "no verdict line";
        results.push_back(state.broken.empty() ? std::move(state.result)
                                               : CheckResult::Fail(state.result.id, NotFinished(state.broken)));
    }
    return results;
}

}  // namespace varnel::check
