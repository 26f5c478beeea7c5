#include "WireCodec.h"

#include <cmath>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "VarnelText.h"

namespace varnel::wire {
namespace {

using Json = nlohmann::json;

constexpr size_t kQuotedBytes = 80;  // of a broken record, in the reason
constexpr unsigned kMostStatus = 255;

// The letter of each event kind on the wire, in the order of EventKind.
constexpr char kEventLetters[] = {'L', 'B', 'E', 'X', 'A', 'S', 'I', 'G', 'C', 'P', 'T', 't'};
constexpr size_t kEventKinds = sizeof(kEventLetters);

const char* VerdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Pass: return "PASS";
        case Verdict::Warn: return "WARN";
        case Verdict::Fail: return "FAIL";
    }
    return "";
}

std::string Line(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n"; }

std::string StringValue(const std::string& text) {
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string QuotedRecord(std::string_view bytes) {
    std::string text = text::Escaped(bytes.substr(0, kQuotedBytes));
    return "'" + text + (bytes.size() > kQuotedBytes ? "...'" : "'");
}

bool PrintableAscii(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7e) return false;
    }
    return true;
}

// Whether the object has only the keys named, each of them.
bool HasExactly(const Json& object, std::initializer_list<const char*> keys) {
    if (!object.is_object() || object.size() != keys.size()) return false;
    for (const char* key : keys) {
        if (!object.contains(key)) return false;
    }
    return true;
}

bool String(const Json& value, std::string* out) {
    if (!value.is_string()) return false;
    *out = value.get_ref<const std::string&>();
    return true;
}

bool Unsigned(const Json& value, uint64_t most, uint64_t* out) {
    if (!value.is_number_unsigned()) return false;
    *out = value.get<uint64_t>();
    return *out <= most;
}

bool FiniteNumber(const Json& value, double* out) {
    if (!value.is_number()) return false;
    *out = value.get<double>();
    return std::isfinite(*out);
}

bool DecodeCase(const Json& json, CaseRecord* record) {
    if (!HasExactly(json, {"id", "verdict", "reason", "figures", "info", "engine", "ms"})) return false;
    std::string verdict;
    if (!String(json["id"], &record->id) || record->id.empty() || !PrintableAscii(record->id) ||
        !String(json["verdict"], &verdict) || !String(json["reason"], &record->reason) ||
        !String(json["engine"], &record->engine) || !FiniteNumber(json["ms"], &record->durationMs) ||
        !json["figures"].is_array() || !json["info"].is_array()) {
        return false;
    }
    if (verdict == "PASS") {
        record->verdict = Verdict::Pass;
    } else if (verdict == "WARN") {
        record->verdict = Verdict::Warn;
    } else if (verdict == "FAIL") {
        record->verdict = Verdict::Fail;
    } else {
        return false;
    }
    if (record->reason.empty() != (record->verdict == Verdict::Pass)) return false;
    for (const Json& figure : json["figures"]) {
        Figure one;
        if (!figure.is_array() || figure.size() != 2 || !String(figure[0], &one.name) || one.name.empty() ||
            !PrintableAscii(one.name) || !FiniteNumber(figure[1], &one.value)) {
            return false;
        }
        record->figures.push_back(std::move(one));
    }
    for (const Json& info : json["info"]) {
        std::string text;
        if (!String(info, &text)) return false;
        record->info.push_back(std::move(text));
    }
    return true;
}

bool DecodeRun(const Json& json, RunRecord* record) {
    const bool ended = json.contains("end");
    if (!HasExactly(json, ended ? std::initializer_list<const char*>{"run", "end"}
                                : std::initializer_list<const char*>{"run"}) ||
        !json["run"].is_array()) {
        return false;
    }
    for (const Json& event : json["run"]) {
        std::string letter;
        RunEvent one;
        if (!event.is_array() || event.size() != 3 || !String(event[0], &letter) || letter.size() != 1 ||
            !Unsigned(event[1], UINT64_MAX, &one.number) || !String(event[2], &one.text)) {
            return false;
        }
        size_t kind = 0;
        while (kind < kEventKinds && kEventLetters[kind] != letter[0]) ++kind;
        if (kind == kEventKinds) return false;
        one.kind = static_cast<EventKind>(kind);
        record->events.push_back(std::move(one));
    }
    record->ended = ended;
    if (ended) {
        const Json& end = json["end"];
        uint64_t status = 0, failable = 0;
        if (!HasExactly(end, {"status", "message", "failable_calls"}) ||
            !Unsigned(end["status"], kMostStatus, &status) || !String(end["message"], &record->end.message) ||
            !Unsigned(end["failable_calls"], UINT32_MAX, &failable)) {
            return false;
        }
        record->end.status = static_cast<unsigned>(status);
        record->end.failableCalls = static_cast<uint32_t>(failable);
    }
    return true;
}

}  // namespace

std::string Encode(const CaseRecord& record) {
    Json figures = Json::array();
    for (const Figure& figure : record.figures) figures.push_back(Json::array({figure.name, figure.value}));
    Json fields = {{"id", record.id},         {"verdict", VerdictName(record.verdict)},
                   {"reason", record.reason}, {"figures", figures},
                   {"info", record.info},     {"engine", record.engine},
                   {"ms", record.durationMs}};
    return Line(Json{{"case", fields}});
}

std::string EncodeCasesEnd(size_t cases) { return Line(Json{{"cases_end", cases}}); }

// A run's record is written field by field, each string by the JSON library, rather than built
// as a document first: the Windows worker sends one for every step of a frame.
std::string Encode(const RunRecord& record) {
    std::string line = "{\"run\":[";
    for (size_t i = 0; i < record.events.size(); ++i) {
        const RunEvent& event = record.events[i];
        line += i == 0 ? "[\"" : ",[\"";
        line += kEventLetters[static_cast<size_t>(event.kind)];
        line += "\",";
        line += std::to_string(event.number);
        line += ',';
        line += StringValue(event.text);
        line += ']';
    }
    line += ']';
    if (record.ended) {
        line += ",\"end\":{\"status\":" + std::to_string(record.end.status) +
                ",\"message\":" + StringValue(record.end.message) +
                ",\"failable_calls\":" + std::to_string(record.end.failableCalls) + "}";
    }
    line += "}\n";
    return line;
}

size_t EncodeEventWithoutHeap(EventKind kind, const char* text, char* buffer, size_t size) {
    static const char kHex[] = "0123456789abcdef";
    static const char kEnd[] = "\"]]}\n";
    size_t at = 0;
    auto put = [&](const char* part) {
        for (; *part != '\0'; ++part) buffer[at++] = *part;
    };
    put("{\"run\":[[\"");
    buffer[at++] = kEventLetters[static_cast<size_t>(kind)];
    put("\",0,\"");
    const size_t last = size - (sizeof(kEnd) - 1);  // where the end must start at the latest
    for (; *text != '\0'; ++text) {
        const unsigned char c = static_cast<unsigned char>(*text);
        const size_t needed = c == '"' || c == '\\' ? 2 : c < 0x20 || c > 0x7e ? 6 : 1;
        if (at + needed > last) break;
        if (needed == 2) {
            buffer[at++] = '\\';
            buffer[at++] = static_cast<char>(c);
        } else if (needed == 6) {
            put("\\u00");
            buffer[at++] = kHex[c >> 4];
            buffer[at++] = kHex[c & 15];
        } else {
            buffer[at++] = static_cast<char>(c);
        }
    }
    put(kEnd);
    return at;
}

bool Decode(std::string_view line, Record* record) {
    const Json json = Json::parse(line.begin(), line.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object() || json.size() != (json.contains("end") ? 2u : 1u)) return false;
    *record = Record();
    if (json.contains("case")) {
        record->kind = RecordKind::Case;
        return json.size() == 1 && DecodeCase(json["case"], &record->caseRecord);
    }
    if (json.contains("cases_end")) {
        record->kind = RecordKind::CasesEnd;
        uint64_t cases = 0;
        if (json.size() != 1 || !Unsigned(json["cases_end"], UINT32_MAX, &cases)) return false;
        record->cases = static_cast<size_t>(cases);
        return true;
    }
    record->kind = RecordKind::Run;
    return json.contains("run") && DecodeRun(json, &record->run);
}

void RecordReader::Feed(std::string_view bytes, std::vector<Record>* records) {
    while (!Broken() && !bytes.empty()) {
        const size_t newline = bytes.find('\n');
        const size_t taken = newline == std::string_view::npos ? bytes.size() : newline;
        if (pending_.size() + taken + (newline == std::string_view::npos ? 0 : 1) > mostBytes_) {
            why_ = "a record of more than " + std::to_string(mostBytes_) + " bytes";
            pending_.clear();
            return;
        }
        pending_.append(bytes.data(), taken);
        if (newline == std::string_view::npos) return;
        bytes.remove_prefix(newline + 1);
        Record record;
        if (!Decode(pending_, &record)) {
            why_ = "a garbled record: " + QuotedRecord(pending_);
            pending_.clear();
            return;
        }
        records->push_back(std::move(record));
        pending_.clear();
    }
}

void RecordReader::Finish() {
    if (!Broken() && !pending_.empty()) why_ = "a cut-off record: " + QuotedRecord(pending_);
    pending_.clear();
}

bool ReadWholeRun(std::string_view bytes, RunRecord* run, std::string* why) {
    RecordReader reader;
    std::vector<Record> records;
    reader.Feed(bytes, &records);
    reader.Finish();
    *run = RunRecord();
    for (Record& record : records) {
        if (record.kind != RecordKind::Run) {
            *why = "a record that is not a run's";
            return false;
        }
        if (run->ended) {
            *why = "a record after the run's end";
            return false;
        }
        for (RunEvent& event : record.run.events) run->events.push_back(std::move(event));
        run->ended = record.run.ended;
        run->end = std::move(record.run.end);
    }
    if (reader.Broken()) {
        *why = reader.Why();
        return false;
    }
    if (!run->ended) {
        *why = "no end of the run";
        return false;
    }
    return true;
}

}  // namespace varnel::wire
