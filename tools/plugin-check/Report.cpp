#include "Report.h"

#include <cmath>
#include <cstdio>

namespace varnel::check {
namespace {

const char* statusWord(Status status) {
    switch (status) {
    case Status::Pass: return "PASS";
    case Status::Warn: return "WARN";
    case Status::Fail: return "FAIL";
    }
    return "FAIL";
}

std::string jsonNumber(double value) {
    if (!std::isfinite(value)) return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

}  // namespace

Counts count(const std::vector<CheckResult>& results) {
    Counts counts;
    for (const CheckResult& result : results) {
        if (result.status == Status::Pass) ++counts.passed;
        if (result.status == Status::Fail) ++counts.failed;
        if (result.status == Status::Warn) ++counts.warnings;
    }
    return counts;
}

void writeText(std::ostream& out, const std::vector<CheckResult>& results) {
    for (const CheckResult& result : results) {
        out << statusWord(result.status) << ' ' << result.id;
        if (result.status != Status::Pass) out << ": " << result.reason;
        out << '\n';
    }
    for (const CheckResult& result : results)
        for (const std::string& info : result.info) out << "INFO " << result.id << ": " << info << '\n';
    const Counts counts = count(results);
    out << counts.passed << " passed, " << counts.failed << " failed";
    if (counts.warnings > 0) out << ", " << counts.warnings << " warnings";
    out << '\n';
}

std::string jsonString(const std::string& text) {
    std::string json = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': json += "\\\""; break;
        case '\\': json += "\\\\"; break;
        case '\n': json += "\\n"; break;
        case '\t': json += "\\t"; break;
        default:
            if (c < 0x20 || c >= 0x7f) {
                char code[8];
                std::snprintf(code, sizeof code, "\\u%04x", c);
                json += code;
            } else {
                json += static_cast<char>(c);
            }
        }
    }
    return json + "\"";
}

void writeJson(std::ostream& out, const std::string& plugin, const std::vector<CheckResult>& results) {
    out << "{\n  \"plugin\": " << jsonString(plugin) << ",\n  \"checks\": [";
    for (size_t i = 0; i < results.size(); ++i) {
        const CheckResult& result = results[i];
        out << (i == 0 ? "\n" : ",\n") << "    {\"id\": " << jsonString(result.id)
            << ", \"status\": " << jsonString(statusWord(result.status))
            << ", \"reason\": " << jsonString(result.reason) << ", \"figures\": {";
        for (size_t f = 0; f < result.figures.size(); ++f)
            out << (f == 0 ? "" : ", ") << jsonString(result.figures[f].first) << ": "
                << jsonNumber(result.figures[f].second);
        out << "}, \"info\": [";
        for (size_t n = 0; n < result.info.size(); ++n) out << (n == 0 ? "" : ", ") << jsonString(result.info[n]);
        out << "]}";
    }
    const Counts counts = count(results);
    out << "\n  ],\n  \"passed\": " << counts.passed << ",\n  \"failed\": " << counts.failed
        << ",\n  \"warnings\": " << counts.warnings << "\n}\n";
}

}  // namespace varnel::check
