// What crosses a process boundary of the kit as a verdict: the record of one check case (from the
// Windows supervisor or the console engine to the checker) and the record of a run (from the
// Windows worker to its supervisor, from a console series run to its case). Typed, so that no
// side parses another's text back; the printers (event lines, the checker's reports) alone make
// text of them. Pure C++17: the Windows program links it too.
#ifndef VARNEL_WIRE_WIRE_RECORD_H
#define VARNEL_WIRE_WIRE_RECORD_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace varnel::wire {

// The most bytes one record may take on the wire, its line end included: anything longer is a
// broken stream, never read in part.
constexpr size_t kMostRecordBytes = 64 * 1024;

enum class Verdict { Pass, Warn, Fail };

struct Figure {
    std::string name;  // printable ASCII, such as "OnFrameMove.median_us"
    double value = 0;
};

// One check case's verdict, with what it measured and noted.
struct CaseRecord {
    std::string id;  // the check's id of the check table
    Verdict verdict = Verdict::Pass;
    std::string reason;  // empty for a pass, never empty otherwise
    std::vector<Figure> figures;
    std::vector<std::string> info;  // such as "LED: steady green"
    std::string engine;  // "windows" or "console"; empty when the sender does not say
    double durationMs = 0;  // as the sender measured it; 0 when it does not say
};

// One step of a run as it happens. Which fields count depends on the kind.
enum class EventKind {
    Line,  // text: a line of the run's output, to show as it is
    Begin,  // text: a plug-in operation begins ("OnRender (frame 2)")
    End,  // number: it returned, after so many microseconds of its own
    Exception,  // number: the exception code; text: where, in words
    Finding,  // text: an audit's finding; number: 1 fails the check, 0 warns
    Skipped,  // number: planned operations left out after a failure finding
    Info,  // text: an INFO line of the check
    Figure,  // text: the figure's name; number: its value
    FailableCalls,  // number: the host calls that can fail that the run's host answered
    ProcessEnd,  // text: the thread other than the host's that ends the process
    ThreadAttach,  // text: what the loader calls for a thread the plug-in started
    ThreadAttached,  // that attach is over
};

struct RunEvent {
    EventKind kind = EventKind::Line;
    uint64_t number = 0;
    std::string text;
};

// How a run ended, as the process that ran it says: status 0 when every step was carried out.
struct RunEnd {
    unsigned status = 0;  // an exit status of the host model's table (0 to 255)
    std::string message;  // why it failed
    uint32_t failableCalls = 0;
};

// A part of a run: the events since the last record, and its end when it has ended.
struct RunRecord {
    std::vector<RunEvent> events;
    bool ended = false;
    RunEnd end;
};

// A run plan as the supervisor hands it to its worker: each step's kind and its values, in the
// host model's numbering (RunPlan.h), which checks them when it takes the plan.
struct PlanStepRecord {
    uint32_t kind = 0;
    uint32_t count = 0;
    int32_t event = 0;
    uint32_t flags = 0;
    uint32_t data = 0;
};

struct PlanRecord {
    std::vector<PlanStepRecord> steps;
};

}  // namespace varnel::wire

#endif  // VARNEL_WIRE_WIRE_RECORD_H
