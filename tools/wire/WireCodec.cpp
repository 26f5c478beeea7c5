/*
 * Turns case, plan, run and case-count records into single lines of JSON and back, checking the
 * shape of each line as it comes in. Case and plan records are built as JSON documents first,
 * while run records are appended piece by piece as text. On the way back, Feed collects bytes up
 * to a newline and hands the line to Decode, which picks a reader by the line's first bytes:
 * RunReader for runs, a parsed document for the rest. The first bad line ends a RecordReader's
 * work, but the records taken before it stay with the caller. ReadWholeRun sends a complete run
 * through that reader and joins its records into one.
 */
#include "WireCodec.h"

#include <cmath>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "VarnelText.h"

namespace varnel::wire {
namespace {

using Json = nlohmann::json;

constexpr size_t kQuotedBytes = 80;  // of a broken record, in the reason
// The highest end status RunReader takes: an end with status 256 makes the whole record garbled.
constexpr unsigned kMostStatus = 255;

// The letter of each event kind on the wire, in the order of EventKind.
constexpr char kEventLetters[] = {'L', 'B', 'E', 'X', 'A', 'S', 'I', 'G', 'C', 'P', 'T', 't'};
// Each letter is one byte, so the size of the array is also the number of kinds. A letter's index
// is its EventKind, so a new kind needs its letter at the same place.
constexpr size_t kEventKinds = sizeof(kEventLetters);

const char* VerdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Pass: return "PASS";
        case Verdict::Warn: return "WARN";
        case Verdict::Fail: return "FAIL";
    }
    // Reached only by a value outside the three names; DecodeCase refuses the empty verdict this
    // leads to.
    return "";
}

// The dump is compact and escapes control characters, so the newline added here is the only raw
// one and can mark the record's end. Compactness matters to Decode too, which compares the first
// bytes exactly. Bytes that are not valid UTF-8 are replaced, where the library's default would
// throw.
std::string Line(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n"; }

// Writes strings as JSON with the library's serializer, into memory used again for each.
class StringWriter {
public:
    // The serializer keeps an adapter that refers to written_, so written_ has to be declared
    // before it and must stay at the same address for as long as the writer lives.
    StringWriter()
        : value_(Json::string_t()),
          writer_(nlohmann::detail::output_adapter<char>(written_), ' ', Json::error_handler_t::replace) {}
    // Appends text as a JSON string to line.
    void Append(std::string_view text, std::string* line) {
        written_.clear();
        // Assigning into the string that value_ already holds lets its memory be used again; a new
        // Json value would allocate each time.
        value_.get_ref<Json::string_t&>().assign(text.data(), text.size());
        // The arguments ask for no pretty printing, no escaping of non-ASCII characters and no
        // indent, which matches what Line produces.
        writer_.dump(value_, false, false, 0);
        line->append(written_);
    }

private:
    std::string written_;
    Json value_;
    nlohmann::detail::serializer<Json> writer_;
};

// The decimal digits of number, without the C library's formatting (which costs more than the
// rest of an event on the Windows worker).
void AppendNumber(uint64_t number, std::string* line) {
    // The largest uint64_t, 18446744073709551615, has exactly 20 digits.
    char digits[20];
    size_t count = 0;
    // Digits come out lowest first and are pushed in reverse: 305 is stored as 5, 0, 3 and written
    // as 305. The test stands at the end so that 0 still gives one digit.
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    while (count > 0) line->push_back(digits[--count]);
}

// [LETTER,NUMBER,TEXT]
void AppendEvent(EventKind kind, uint64_t number, std::string_view text, StringWriter& strings, std::string* line) {
    // The kind indexes the letters unchecked, so it must be a real EventKind. With the letter L,
    // number 7 and text ok, the event becomes ["L",7,"ok"].
    const char head[] = {'[', '"', kEventLetters[static_cast<size_t>(kind)], '"', ','};
    line->append(head, sizeof head);
    AppendNumber(number, line);
    line->push_back(',');
    strings.Append(text, line);
    line->push_back(']');
}

std::string QuotedRecord(std::string_view bytes) {
    // The limit counts bytes before escaping, so the quoted text can be longer than 80 characters.
    // The dots appear from 81 bytes on.
    std::string text = text::Escaped(bytes.substr(0, kQuotedBytes));
    return "'" + text + (bytes.size() > kQuotedBytes ? "...'" : "'");
}

// An empty string passes, which is why DecodeCase tests ids and figure names for emptiness
// separately. The loop takes unsigned char so that bytes from 0x80 up compare as large values, not
// negative ones.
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

// The parser marks only integers without a minus sign as unsigned, so -1 and 5.0 are both refused.
// A number above most is still stored in *out, so callers may use it only when this returns true.
bool Unsigned(const Json& value, uint64_t most, uint64_t* out) {
    if (!value.is_number_unsigned()) return false;
    *out = value.get<uint64_t>();
    return *out <= most;
}

// The library writes NaN and infinity as null, so a record encoded with such a figure or duration
// is refused here as holding no number.
bool FiniteNumber(const Json& value, double* out) {
    if (!value.is_number()) return false;
    *out = value.get<double>();
    return std::isfinite(*out);
}

// A step is an array told apart by position alone: kind, count, event, flags, data, in the order
// Encode writes them. An empty plan is accepted. Steps are added as they are read, so after a
// failure the record may hold the first few.
bool DecodePlan(const Json& json, PlanRecord* record) {
    if (!json.is_array()) return false;
    for (const Json& step : json) {
        uint64_t kind = 0, count = 0, flags = 0, data = 0;
        // The size test must come before the indexing. The event may be negative, so it is tested
        // as an integer of either sign, where the other four must be unsigned.
        if (!step.is_array() || step.size() != 5 || !Unsigned(step[0], UINT32_MAX, &kind) ||
            !Unsigned(step[1], UINT32_MAX, &count) || !step[2].is_number_integer() ||
            !Unsigned(step[3], UINT32_MAX, &flags) || !Unsigned(step[4], UINT32_MAX, &data)) {
            return false;
        }
        const int64_t event = step[2].get<int64_t>();
        if (event < INT32_MIN || event > INT32_MAX) return false;
        record->steps.push_back({static_cast<uint32_t>(kind), static_cast<uint32_t>(count), static_cast<int32_t>(event),
                                 static_cast<uint32_t>(flags), static_cast<uint32_t>(data)});
    }
    return true;
}

bool DecodeCase(const Json& json, CaseRecord* record) {
    // This must come first: indexing a const Json with a key it lacks is undefined, and every
    // lookup below relies on the key being there.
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
    // A reason is required for WARN and FAIL and forbidden for PASS; either mismatch refuses the
    // record.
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

// A run's record read as the parser goes, without a document: the supervisor reads one for every
// step of a worker's frame. Holds the record to its shape, {"run":[[LETTER,NUMBER,TEXT],...]} and
// at most one {"end":{"status":S,"message":M,"failable_calls":N}}, each key once; any other token
// stops the parse.
class RunReader : public nlohmann::json_sax<Json> {
public:
    // The record must be freshly reset, since its ended flag also serves to detect a second "end"
    // key. Values go straight into it during the parse, so a parse that fails leaves it partly
    // filled.
    explicit RunReader(RunRecord* record) : record_(record) {}

    // The "end" part is optional but "run" is not: {} reaches Done and is still refused, while
    // {"run":[]} is whole.
    bool Whole() const { return state_ == State::Done && sawRun_; }

    bool null() override { return false; }
    bool boolean(bool) override { return false; }
    bool number_integer(number_integer_t) override { return false; }
    bool number_float(number_float_t, const string_t&) override { return false; }
    bool binary(binary_t&) override { return false; }
    bool number_unsigned(number_unsigned_t value) override {
        switch (state_) {
            case State::EventNumber:
                record_->events.back().number = value;
                state_ = State::EventText;
                return true;
            case State::EndValue:
                if (endKey_ == EndKey::Status && value <= kMostStatus) {
                    record_->end.status = static_cast<unsigned>(value);
                } else if (endKey_ == EndKey::FailableCalls && value <= UINT32_MAX) {
                    record_->end.failableCalls = static_cast<uint32_t>(value);
                } else {
                    return false;
                }
                state_ = State::EndKeys;
                return true;
            default: return false;
        }
    }
    bool string(string_t& value) override {
        switch (state_) {
            case State::EventLetter: {
                // The size is tested before value[0] is read, so an empty or longer string matches
                // no letter and the search runs to kEventKinds. Case counts, as T and t are
                // different kinds.
                size_t kind = 0;
                while (kind < kEventKinds && (value.size() != 1 || kEventLetters[kind] != value[0])) ++kind;
                if (kind == kEventKinds) return false;
                record_->events.back().kind = static_cast<EventKind>(kind);
                state_ = State::EventNumber;
                return true;
            }
            case State::EventText:
                record_->events.back().text = std::move(value);
                state_ = State::EventEnd;
                return true;
            case State::EndValue:
                if (endKey_ != EndKey::Message) return false;
                record_->end.message = std::move(value);
                state_ = State::EndKeys;
                return true;
            default: return false;
        }
    }
    bool start_object(std::size_t) override {
        if (state_ == State::Start) {
            state_ = State::TopKeys;
        } else if (state_ == State::EndObject) {
            state_ = State::EndKeys;
        } else {
            return false;
        }
        return true;
    }
    bool key(string_t& name) override {
        // "run" and "end" may come in either order, but a second one of either falls through to
        // the refusal.
        if (state_ == State::TopKeys && name == "run" && !sawRun_) {
            sawRun_ = true;
            state_ = State::RunArray;
        } else if (state_ == State::TopKeys && name == "end" && !record_->ended) {
            record_->ended = true;
            state_ = State::EndObject;
        } else if (state_ == State::EndKeys) {
            endKey_ = name == "status"           ? EndKey::Status
                      : name == "message"        ? EndKey::Message
                      : name == "failable_calls" ? EndKey::FailableCalls
                                                 : EndKey::None;
            // Each key has a bit of its own: status 1, message 2, failable_calls 4. A second
            // "message" finds bit 2 already set and is refused.
            const unsigned bit = 1u << static_cast<unsigned>(endKey_);
            if (endKey_ == EndKey::None || (endKeys_ & bit) != 0) return false;
            endKeys_ |= bit;
            state_ = State::EndValue;
        } else {
            return false;
        }
        return true;
    }
    bool end_object() override {
        // The end object closes only when all three bits are set (1 + 2 + 4 = 7), so one with a
        // key left out is refused. It returns to TopKeys, where "run" may still follow.
        if (state_ == State::EndKeys && endKeys_ == kAllEndKeys) {
            state_ = State::TopKeys;
        } else if (state_ == State::TopKeys) {
            state_ = State::Done;
        } else {
            return false;
        }
        return true;
    }
    bool start_array(std::size_t) override {
        if (state_ == State::RunArray) {
            state_ = State::Events;
        } else if (state_ == State::Events) {
            // The event is added empty as its array opens; the letter, number and text that follow
            // are written to the last event in the list.
            record_->events.emplace_back();
            state_ = State::EventLetter;
        } else {
            return false;
        }
        return true;
    }
    bool end_array() override {
        if (state_ == State::EventEnd) {
            state_ = State::Events;
        } else if (state_ == State::Events) {
            state_ = State::TopKeys;
        } else {
            return false;
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // What the reader expects next. One event, ["L",7,"ok"], takes it from Events through
    // EventLetter, EventNumber, EventText and EventEnd back to Events, so a missing, extra or
    // misplaced element meets a state that refuses it.
    enum class State {
        Start,
        TopKeys,
        RunArray,
        Events,
        EventLetter,
        EventNumber,
        EventText,
        EventEnd,
        EndObject,
        EndKeys,
        EndValue,
        Done,
    };
    enum class EndKey { Status, Message, FailableCalls, None };
    static constexpr unsigned kAllEndKeys = 7;

    RunRecord* record_;
    State state_ = State::Start;
    bool sawRun_ = false;
    EndKey endKey_ = EndKey::None;
    unsigned endKeys_ = 0;
};

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

}  // namespace

std::string Encode(const CaseRecord& record) {
    Json figures = Json::array();
    for (const Figure& figure : record.figures) figures.push_back(Json::array({figure.name, figure.value}));
    // DecodeCase wants exactly these seven keys, so a field added or renamed here must change
    // there as well.
    Json fields = {{"id", record.id},         {"verdict", VerdictName(record.verdict)},
                   {"reason", record.reason}, {"figures", figures},
                   {"info", record.info},     {"engine", record.engine},
                   {"ms", record.durationMs}};
    return Line(Json{{"case", fields}});
}

std::string Encode(const PlanRecord& record) {
    Json steps = Json::array();
    for (const PlanStepRecord& step : record.steps) {
        steps.push_back(Json::array({step.kind, step.count, step.event, step.flags, step.data}));
    }
    return Line(Json{{"plan", steps}});
}

std::string EncodeCasesEnd(size_t cases) { return Line(Json{{"cases_end", cases}}); }

// A run's record is written field by field, each string by the JSON library's own writer, into
// memory that is used again, rather than built as a document first: the Windows worker sends one
// for every step of a frame, and each allocation there costs the frame.
struct EventEncoder::State {
    StringWriter strings;
    std::string line;
};

EventEncoder::EventEncoder() : state_(std::make_unique<State>()) {}

// Defined here because destroying the unique_ptr needs State to be a complete type.
EventEncoder::~EventEncoder() = default;

// The returned reference is to the encoder's own line, which the next call overwrites. A caller
// that shares an encoder between threads must hold its lock until it has finished with the bytes,
// as Report does.
const std::string& EventEncoder::Encode(EventKind kind, uint64_t number, std::string_view text) {
    std::string& line = state_->line;
    line.assign("{\"run\":[");
    AppendEvent(kind, number, text, state_->strings, &line);
    line.append("]}\n");
    return line;
}

// Several events may share one record here, and the end is written only when ended is set. Message
// and text go through the same StringWriter, so their quotes and newlines cannot break the line.
std::string Encode(const RunRecord& record) {
    StringWriter strings;
    std::string line = "{\"run\":[";
    for (size_t i = 0; i < record.events.size(); ++i) {
        const RunEvent& event = record.events[i];
        if (i > 0) line += ',';
        AppendEvent(event.kind, event.number, event.text, strings, &line);
    }
    line += ']';
    if (record.ended) {
        line += ",\"end\":{\"status\":" + std::to_string(record.end.status) + ",\"message\":";
        strings.Append(record.end.message, &line);
        line += ",\"failable_calls\":" + std::to_string(record.end.failableCalls) + "}";
    }
    line += "}\n";
    return line;
}

// Writes one event into the caller's buffer, with 0 as its number, and returns the length without
// a terminating zero. The head takes 16 bytes and the end 5, so the buffer must hold at least 21;
// one of 32 leaves 11 for the text. Text that does not fit is cut, and the record is still
// complete JSON.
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
        // Stopping before a character that does not fit whole keeps an escape from being cut in
        // half and leaves room for the end.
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
    *record = Record();
    // Whatever does not start like one of the other three kinds goes to RunReader, garbage
    // included, which then fails there. The comparison is exact, so a space after the opening
    // brace also leads there.
    if (!StartsWith(line, "{\"case\"") && !StartsWith(line, "{\"cases_end\"") && !StartsWith(line, "{\"plan\"")) {
        record->kind = RecordKind::Run;
        RunReader reader(&record->run);
        return Json::sax_parse(line.begin(), line.end(), &reader) && reader.Whole();
    }
    // The last argument turns exceptions off: bad JSON comes back as a discarded value, which the
    // next line refuses.
    const Json json = Json::parse(line.begin(), line.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object() || json.size() != 1) return false;
    if (json.contains("case")) {
        record->kind = RecordKind::Case;
        return DecodeCase(json["case"], &record->caseRecord);
    }
    if (json.contains("plan")) {
        record->kind = RecordKind::Plan;
        return DecodePlan(json["plan"], &record->plan);
    }
    record->kind = RecordKind::CasesEnd;
    uint64_t cases = 0;
    if (!json.contains("cases_end") || !Unsigned(json["cases_end"], UINT32_MAX, &cases)) return false;
    record->cases = static_cast<size_t>(cases);
    return true;
}

// Bytes may arrive cut anywhere, as when DrainRing passes a record in two pieces where the ring
// wraps; pending_ keeps the unfinished start until its newline comes. An empty line counts as a
// garbled record.
void RecordReader::Feed(std::string_view bytes, std::vector<Record>* records) {
    while (!Broken() && !bytes.empty()) {
        const size_t newline = bytes.find('\n');
        const size_t taken = newline == std::string_view::npos ? bytes.size() : newline;
        // The newline counts towards the limit: with a limit of 100, a record may have 99 bytes
        // and its newline. Testing before the append keeps pending_ from growing past the limit
        // when no newline ever comes.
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

// To be called once no more bytes will come: whatever still waits for its newline is then a
// cut-off record, unless the reader had already broken for an earlier reason.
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
    // The records read before a break are joined first, so *run holds their events even when this
    // returns false. A record of the wrong kind, or one after the end, is reported ahead of the
    // reader's own reason.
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
        // Records before the last carry no end, so these two stay at their defaults until the
        // ending record sets them.
        run->ended = record.run.ended;
        run->end = std::move(record.run.end);
    }
    if (reader.Broken()) {
        *why = reader.Why();
        return false;
    }
    // Well-formed records alone are not enough: a run that stopped between two of them is told
    // apart only by its missing end.
    if (!run->ended) {
        *why = "no end of the run";
        return false;
    }
    return true;
}

}  // namespace varnel::wire
