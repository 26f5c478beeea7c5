#include "RunProtocol.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace varnel::check {
namespace {

constexpr size_t kQuotedLineLength = 80;  // of a line that breaks the protocol, in the reason

CheckResult notFinished(const std::string& id, const std::string& what) {
    return CheckResult::fail(id, "the check did not finish (" + what + ")");
}

std::string quoted(std::string_view line) {
    std::string text = escaped(line.substr(0, kQuotedLineLength));
    if (line.size() > kQuotedLineLength) text += "...";
    return "'" + text + "'";
}

bool printable(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

// A plain decimal number such as 3, 12.5 or -1.
std::optional<double> number(std::string_view text) {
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

bool isVerdict(std::string_view line) {
    return line == "PASS" || line.substr(0, 6) == "WARN: " || line.substr(0, 6) == "FAIL: ";
}

std::string endText(const CaseEnd& end) {
    char text[96];
    switch (end.kind) {
    case CaseEnd::Kind::Exited:
        std::snprintf(text, sizeof text, "it exited with status %d", end.code);
        break;
    case CaseEnd::Kind::Signalled:
        std::snprintf(text, sizeof text, "it was killed by signal %d", end.code);
        break;
    case CaseEnd::Kind::DeadlinePassed:
        std::snprintf(text, sizeof text, "no end within the checker's deadline of %g s; its process group was killed",
                      end.deadlineSeconds);
        break;
    case CaseEnd::Kind::OutputTooLong:
        std::snprintf(text, sizeof text, "it printed more than the checker reads; its process group was killed");
        break;
    }
    return text;
}

}  // namespace

std::string escaped(std::string_view bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        if (c == '\\') {
            text += "\\\\";
        } else if (c >= 0x20 && c <= 0x7e) {
            text += static_cast<char>(c);
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", c);
            text += code;
        }
    }
    return text;
}

CheckResult readCaseOutput(const std::string& id, std::string_view output, const CaseEnd& end) {
    if (end.kind != CaseEnd::Kind::Exited) return notFinished(id, endText(end));

    std::vector<std::string_view> lines;
    while (!output.empty()) {
        const size_t newline = output.find('\n');
        std::string_view line = output.substr(0, newline);
        output = newline == std::string_view::npos ? std::string_view() : output.substr(newline + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a Windows line end
        lines.push_back(line);
    }

    CheckResult result;
    result.id = id;
    bool verdictSeen = false;
    for (std::string_view line : lines) {
        if (verdictSeen && isVerdict(line)) return notFinished(id, "two verdict lines");
        if (verdictSeen) return notFinished(id, "a line after its verdict: " + quoted(line));
        if (line.substr(0, 7) == "FIGURE ") {
            std::string_view rest = line.substr(7);
            const size_t space = rest.find(' ');
            const std::string_view name = rest.substr(0, space);
            const std::optional<double> value =
                space == std::string_view::npos ? std::nullopt : number(rest.substr(space + 1));
            if (name.empty() || !printable(name) || !value)
                return notFinished(id, "a FIGURE line without a name and a number: " + quoted(line));
            result.figures.emplace_back(std::string(name), *value);
        } else if (line.substr(0, 5) == "INFO ") {
            result.info.push_back(escaped(line.substr(5)));
        } else if (line == "PASS") {
            verdictSeen = true;
            result.status = Status::Pass;
        } else if (line.substr(0, 6) == "WARN: " && line.size() > 6) {
            verdictSeen = true;
            result.status = Status::Warn;
            result.reason = escaped(line.substr(6));
        } else if (line.substr(0, 6) == "FAIL: " && line.size() > 6) {
            verdictSeen = true;
            result.status = Status::Fail;
            result.reason = escaped(line.substr(6));
        } else {
            return notFinished(id, "a line not in the protocol: " + quoted(line));
        }
    }
    if (!verdictSeen) {
        const std::string ending = end.code != 0 ? ", and " + endText(end) : "";
        return notFinished(id, "no verdict line" + ending);
    }
    if (end.code != 0) return notFinished(id, endText(end) + " after its verdict");
    return result;
}

}  // namespace varnel::check
