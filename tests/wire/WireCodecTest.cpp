// The one encoding of what crosses a process boundary: every record comes back as it went, and a
// stream that a process the plug-in ran in could have damaged (garbled, cut off, too long, a
// record out of place) is a run that did not finish, never read as something else.

#include "WireCodec.h"

#include <gtest/gtest.h>

namespace {

using namespace varnel::wire;

CaseRecord SampleCase() {
    CaseRecord record;
    record.id = "frames";
    record.verdict = Verdict::Warn;
    record.reason = "writes SMC register 0x02 (power) \"quoted\" \\ \xC3\xA9 \n next";
    record.figures = {{"OnFrameMove.median_us", 3}, {"OnFrameMove.longest_us", 12.5}};
    record.info = {"LED: steady green", ""};
    record.engine = "console";
    record.durationMs = 41.25;
    return record;
}

RunRecord SampleRun() {
    RunRecord record;
    record.events = {{EventKind::Begin, 0, "OnRender (frame 2)"},
                     {EventKind::End, 4294967296ull, ""},
                     {EventKind::Exception, 0xC0000005u, "access violation at module+0x1234"},
                     {EventKind::Line, 0, "a line\twith a tab and a \x01 control"},
                     {EventKind::ThreadAttached, 0, ""}};
    record.ended = true;
    record.end = {16, "an instruction the console's CPU lacks", 7};
    return record;
}

TEST(WireRoundTrip, ACaseComesBackWhole) {
    const CaseRecord sent = SampleCase();
    const std::string line = Encode(sent);
    ASSERT_EQ(line.find('\n'), line.size() - 1) << "one record, one line";
    Record got;
    ASSERT_TRUE(Decode(std::string_view(line).substr(0, line.size() - 1), &got));
    ASSERT_EQ(got.kind, RecordKind::Case);
    EXPECT_EQ(got.caseRecord.id, sent.id);
    EXPECT_EQ(got.caseRecord.verdict, sent.verdict);
    EXPECT_EQ(got.caseRecord.reason, sent.reason);
    ASSERT_EQ(got.caseRecord.figures.size(), 2u);
    EXPECT_EQ(got.caseRecord.figures[1].name, "OnFrameMove.longest_us");
    EXPECT_EQ(got.caseRecord.figures[1].value, 12.5);
    EXPECT_EQ(got.caseRecord.info, sent.info);
    EXPECT_EQ(got.caseRecord.engine, "console");
    EXPECT_EQ(got.caseRecord.durationMs, 41.25);
}

TEST(WireRoundTrip, ARunAndTheEndOfTheCasesComeBackWhole) {
    const RunRecord sent = SampleRun();
    RunRecord got;
    std::string why;
    ASSERT_TRUE(ReadWholeRun(Encode(RunRecord{{sent.events[0]}, false, {}}) +
                                 Encode(RunRecord{{sent.events.begin() + 1, sent.events.end()}, true, sent.end}),
                             &got, &why))
        << why;
    ASSERT_EQ(got.events.size(), sent.events.size());
    for (size_t i = 0; i < sent.events.size(); ++i) {
        EXPECT_EQ(got.events[i].kind, sent.events[i].kind) << i;
        EXPECT_EQ(got.events[i].number, sent.events[i].number) << i;
        EXPECT_EQ(got.events[i].text, sent.events[i].text) << i;
    }
    EXPECT_EQ(got.end.status, 16u);
    EXPECT_EQ(got.end.message, sent.end.message);
    EXPECT_EQ(got.end.failableCalls, 7u);

    std::vector<Record> records;
    RecordReader reader;
    reader.Feed(EncodeCasesEnd(3), &records);
    reader.Finish();
    ASSERT_FALSE(reader.Broken()) << reader.Why();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, RecordKind::CasesEnd);
    EXPECT_EQ(records[0].cases, 3u);
}

// The encoder that uses its memory again writes each event's record as Encode does, the second
// one whole whatever the first left behind.
TEST(WireRoundTrip, TheEventEncoderWritesWhatEncodeWrites) {
    EventEncoder encoder;
    for (const RunEvent& event : SampleRun().events) {
        EXPECT_EQ(encoder.Encode(event.kind, event.number, event.text), Encode(RunRecord{{event}, false, {}}));
    }
}

// Bytes that are not UTF-8 cannot break the encoding: each bad byte arrives as U+FFFD.
TEST(WireRoundTrip, TextThatIsNotUtf8ArrivesReplacedNotLost) {
    RunRecord sent;
    sent.events = {{EventKind::Line, 0,
                    "a\xFF"
                    "b"}};
    sent.ended = true;
    RunRecord got;
    std::string why;
    ASSERT_TRUE(ReadWholeRun(Encode(sent), &got, &why)) << why;
    EXPECT_EQ(got.events.at(0).text,
              "a\xEF\xBF\xBD"
              "b");
}

// The record a thread writes as it ends the process, without the heap, reads as Encode's would;
// a text too long for the buffer is cut, and the record stays whole.
TEST(WireRoundTrip, TheRecordWrittenWithoutTheHeapIsTheSameRecord) {
    const char* const kTexts[] = {"a thread the plug-in started in OnInitialize", "quote \" backslash \\ tab \t"};
    for (const char* text : kTexts) {
        char buffer[kMostEventBytesWithoutHeap];
        const size_t size = EncodeEventWithoutHeap(EventKind::ProcessEnd, text, buffer, sizeof(buffer));
        RunRecord read;
        std::string why;
        ASSERT_TRUE(ReadWholeRun(std::string(buffer, size) + Encode(RunRecord{{}, true, {}}), &read, &why)) << why;
        ASSERT_EQ(read.events.size(), 1u);
        EXPECT_EQ(read.events[0].kind, EventKind::ProcessEnd);
        EXPECT_EQ(read.events[0].text, text);
    }
    const std::string longText(200, '"');
    char small[64];
    const size_t size = EncodeEventWithoutHeap(EventKind::ProcessEnd, longText.c_str(), small, sizeof(small));
    ASSERT_LE(size, sizeof(small));
    std::vector<Record> records;
    RecordReader reader;
    reader.Feed(std::string_view(small, size), &records);
    reader.Finish();
    ASSERT_FALSE(reader.Broken()) << reader.Why();
    ASSERT_EQ(records.size(), 1u);
    const std::string& cut = records[0].run.events.at(0).text;
    EXPECT_FALSE(cut.empty());
    EXPECT_EQ(cut, longText.substr(0, cut.size()));
}

// A record read in pieces, however the bytes arrive, is the same record.
TEST(WireReader, ARecordSplitAnywhereIsReadOnce) {
    const std::string stream = Encode(SampleCase()) + EncodeCasesEnd(1);
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        RecordReader reader;
        std::vector<Record> records;
        reader.Feed(std::string_view(stream).substr(0, cut), &records);
        reader.Feed(std::string_view(stream).substr(cut), &records);
        reader.Finish();
        ASSERT_FALSE(reader.Broken()) << cut << ": " << reader.Why();
        ASSERT_EQ(records.size(), 2u) << cut;
        EXPECT_EQ(records[0].caseRecord.reason, SampleCase().reason);
    }
}

struct BrokenRun {
    const char* what;
    std::string bytes;
    const char* why;  // the start of the reason
};

std::string Ended() { return Encode(RunRecord{{}, true, {}}); }
std::string Began() { return Encode(RunRecord{{{EventKind::Begin, 0, "OnInitialize"}}, false, {}}); }

// Each of these is a run that did not finish, whatever came before or after the damage.
const BrokenRun kBrokenRuns[] = {
    {"garbled", Began() + "{\"run\":[[\"B\",0,\"x\"]\n" + Ended(), "a garbled record: '{\"run\":"},
    {"not JSON at all", "\x01\xFFgarbage\n" + Ended(), "a garbled record: '\\x01\\xFFgarbage'"},
    {"cut off", Began() + Ended().substr(0, 20), "a cut-off record: '{\"run\":[],"},
    {"oversized", Began() + "{\"run\":[[\"L\",0,\"" + std::string(kMostRecordBytes, 'a') + "\"]]}\n" + Ended(),
     "a record of more than 65536 bytes"},
    {"an unknown event", "{\"run\":[[\"Q\",0,\"\"]]}\n" + Ended(), "a garbled record"},
    {"a negative number", "{\"run\":[[\"E\",-1,\"\"]]}\n" + Ended(), "a garbled record"},
    {"a status past 255", "{\"run\":[],\"end\":{\"status\":256,\"message\":\"\",\"failable_calls\":0}}\n",
     "a garbled record"},
    {"a key too many", "{\"run\":[],\"extra\":1}\n" + Ended(), "a garbled record"},
    {"an empty line", "\n" + Ended(), "a garbled record: ''"},
    {"no end", Began(), "no end of the run"},
    {"nothing", "", "no end of the run"},
    {"a record after the end", Ended() + Began(), "a record after the run's end"},
    {"a case's record", Encode(SampleCase()) + Ended(), "a record that is not a run's"},
};

TEST(WireReader, ADamagedRunDidNotFinish) {
    for (const BrokenRun& broken : kBrokenRuns) {
        RunRecord run;
        std::string why;
        EXPECT_FALSE(ReadWholeRun(broken.bytes, &run, &why)) << broken.what;
        EXPECT_EQ(why.rfind(broken.why, 0), 0u) << broken.what << ": " << why;
    }
}

// A case record that breaks the encoding's rules is no record: the checker never takes it as a verdict.
TEST(WireReader, ACaseRecordOutsideTheRulesIsGarbled) {
    const std::string kCases[] = {
        R"({"case":{"id":"x","verdict":"PASS","reason":"but","figures":[],"info":[],"engine":"","ms":0}})",
        R"({"case":{"id":"x","verdict":"FAIL","reason":"","figures":[],"info":[],"engine":"","ms":0}})",
        R"({"case":{"id":"x","verdict":"pass","reason":"","figures":[],"info":[],"engine":"","ms":0}})",
        R"({"case":{"id":"","verdict":"PASS","reason":"","figures":[],"info":[],"engine":"","ms":0}})",
        R"({"case":{"id":"x","verdict":"PASS","reason":"","figures":[["a b\u0001",1]],"info":[],"engine":"","ms":0}})",
        R"({"case":{"id":"x","verdict":"PASS","reason":"","figures":[["a","fast"]],"info":[],"engine":"","ms":0}})",
        R"({"case":{"id":"x","verdict":"PASS","reason":"","figures":[],"info":[1],"engine":"","ms":0}})",
        R"({"case":{"id":"x","verdict":"PASS","reason":"","figures":[],"info":[],"engine":""}})",
        R"({"cases_end":-2})",
        R"({"case":{"id":"x","verdict":"PASS","reason":"","figures":[],"info":[],"engine":"","ms":0}},"cases_end":1})",
    };
    for (const std::string& line : kCases) {
        Record record;
        EXPECT_FALSE(Decode(line, &record)) << line;
    }
}

}  // namespace
