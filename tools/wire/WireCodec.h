// The one encoding of the records of WireRecord.h: one JSON object per line, at most
// kMostRecordBytes, and its one decoder, which takes a record whole or not at all.
//
//   {"case":{"id":"frames","verdict":"PASS","reason":"","figures":[["OnFrameMove.median_us",3]],
//            "info":["LED: steady green"],"engine":"windows","ms":0}}
//   {"cases_end":3}                     every case of the stream has its record
//   {"run":[["B",0,"OnRender (frame 2)"],["E",12,""]],"end":{"status":0,"message":"","failable_calls":0}}
//
// A text that is not valid UTF-8 goes with U+FFFD for each bad byte. A decoder's caller treats a
// stream whose record is garbled, cut off or too long as a run (or case) that did not finish.
#ifndef VARNEL_WIRE_WIRE_CODEC_H
#define VARNEL_WIRE_WIRE_CODEC_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "WireRecord.h"

namespace varnel::wire {

// Each a whole record with its line end.
std::string Encode(const CaseRecord& record);
std::string EncodeCasesEnd(size_t cases);
std::string Encode(const RunRecord& record);
// Writes records of one event each, as Encode writes them, using its memory again for each: for a
// caller that sends many (the Windows worker, for every step of a frame), where each allocation
// costs the frame. One thread at a time.
class EventEncoder {
public:
    EventEncoder();
    ~EventEncoder();
    EventEncoder(const EventEncoder&) = delete;
    EventEncoder& operator=(const EventEncoder&) = delete;

    // The record, with its line end; valid until the next call.
    const std::string& Encode(EventKind kind, uint64_t number, std::string_view text);

private:
    struct State;
    std::unique_ptr<State> state_;
};
std::string Encode(const PlanRecord& record);  //  {"plan":[[KIND,COUNT,EVENT,FLAGS,DATA],...]}

// The most bytes EncodeEventWithoutHeap writes.
constexpr size_t kMostEventBytesWithoutHeap = 4096;
// The record of one event, its number 0, into buffer (of size bytes, at least 16), as Encode
// writes it but without the heap or a lock: for a thread that ends the process, the others
// stopped wherever they were. The text, plain ASCII, is cut to fit. Returns the bytes written.
size_t EncodeEventWithoutHeap(EventKind kind, const char* text, char* buffer, size_t size);

enum class RecordKind { Case, CasesEnd, Run, Plan };

struct Record {
    RecordKind kind = RecordKind::Run;
    CaseRecord caseRecord;  // RecordKind::Case
    size_t cases = 0;  // RecordKind::CasesEnd
    RunRecord run;  // RecordKind::Run
    PlanRecord plan;  // RecordKind::Plan
};

// One record without its line end; false for anything that is not exactly a record of the
// encoding: not JSON, a key or kind unknown, a field of the wrong type or out of range, a
// figure's name not printable ASCII, a pass with a reason or a failure without one.
bool Decode(std::string_view line, Record* record);

// The records of a stream, from its bytes as they arrive.
class RecordReader {
public:
    explicit RecordReader(size_t mostBytes = kMostRecordBytes) : mostBytes_(mostBytes) {}

    // Appends each whole record of what arrived to records. The first record that is garbled or
    // longer than the most breaks the stream: nothing of it or after it is read.
    void Feed(std::string_view bytes, std::vector<Record>* records);
    // The stream has ended: bytes left without their line end are a cut-off record.
    void Finish();
    bool Broken() const { return !why_.empty(); }
    // Why the stream is broken: "a garbled record: '...'", "a record of more than N bytes",
    // "a cut-off record: '...'".
    const std::string& Why() const { return why_; }

private:
    size_t mostBytes_;
    std::string pending_;
    std::string why_;
};

// A whole run from everything its process wrote: its events and its end. False, with why, for a
// run that did not finish: a broken or cut-off stream, a record of another kind, no end, or a
// record after it.
bool ReadWholeRun(std::string_view bytes, RunRecord* run, std::string* why);

}  // namespace varnel::wire

#endif  // VARNEL_WIRE_WIRE_CODEC_H
