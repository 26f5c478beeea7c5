/*
 * Holds the table of run checks and boils the reports of one run down to a few text lines.
 * Findings, infos and timings go into fixed-size arrays as they come in; Verdict then sends the
 * figures, the infos and one verdict line to the sink. What does not fit the arrays is dropped,
 * but findings are still counted and the longest times still tracked. Reasons are compared without
 * their place, so the same finding in many frames takes one slot.
 */
#include "CheckCase.h"

#include "Text.h"

namespace {

// The order is the order in which the checker runs them; ids are stable.
const CheckCase kCases[] = {
    {"load-unload", "audit;unload", false},
    {"factory", "audit;factory;factory", false},
    {"initialize", "factory;init", false},
    // Only a fault fails these: a plug-in may answer a failure code when it is initialised again
    // or when the host lacks what it needs.
    {"initialize-again", "factory;init:any;init:any", false},
    {"host-calls", "audit;factory;init;frames:10;notify:all", false},
    {"no-host", "host:null;factory;init:any", false},
    {"no-os-services", "host:console;factory;init:any", false},
    {"no-console", "host:os;factory;init:any", false},
    {"no-services", "host:none;factory;init:any", false},
    {"frames", "factory;init;frames:600;notify:all;led", true},
};

// The operations whose times a check reports, as the worker names them.
const char* const kTimedNames[] = {"OnInitialize", "OnFrameMove", "OnRender", "OnNotify"};

// Whether operation is name, alone or followed by " (...)".
bool IsOperation(const char* operation, const char* name) {
    // Stops at the first difference or at the end of name. "OnRender (frame 3)" leaves a space and
    // matches; "OnRenderTarget" leaves a 'T' and does not.
    while (*name != '\0' && *operation == *name) {
        ++operation;
        ++name;
    }
    return *name == '\0' && (*operation == '\0' || *operation == ' ');
}

// An insertion sort, in place and without extra memory. Its time grows with the square of count in
// the worst case, which kMaxSamples bounds.
void Sort(uint32_t* values, uint32_t count) {
    for (uint32_t i = 1; i < count; ++i) {
        uint32_t value = values[i];
        uint32_t j = i;
        for (; j > 0 && values[j - 1] > value; --j) {
            values[j] = values[j - 1];
        }
        values[j] = value;
    }
}

// The length of a finding's reason without the " (in OPERATION)" that says where it was found.
uint32_t ReasonLength(const char* reason) {
    uint32_t length = TextLength(reason);
    // Searches backwards, so the last " (in " counts. In "x leaked (in OnRender)" the bracket is
    // at index 9, i is 10 and 8 is returned, the length of "x leaked". At the terminator the &&
    // chain stops before reading further.
    for (uint32_t i = length; i > 0; --i) {
        if (reason[i - 1] == '(' && i >= 2 && reason[i - 2] == ' ' && reason[i] == 'i' && reason[i + 1] == 'n' &&
            reason[i + 2] == ' ') {
            return i - 2;
        }
    }
    return length;
}

bool SameReason(const char* left, const char* right) {
    uint32_t length = ReasonLength(left);
    // Unequal lengths are settled first, so the loop stays within both texts.
    if (length != ReasonLength(right)) {
        return false;
    }
    for (uint32_t i = 0; i < length; ++i) {
        if (left[i] != right[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

const CheckCase* FindCheckCase(const char* id) {
    for (const CheckCase& check : kCases) {
        if (TextEqual(check.id, id)) {
            return &check;
        }
    }
    return nullptr;
}

// The table is static, so pointers from here and from FindCheckCase stay valid as long as the
// program runs.
const CheckCase* CheckCases(uint32_t* count) {
    *count = sizeof(kCases) / sizeof(kCases[0]);
    return kCases;
}

void CheckRecord::AddFinding(const char* report) {
    // Whatever does not begin with F counts as a warning, an empty report included. The prefix is
    // cut off when a space follows the first letter; testing report[0] before report[1] avoids
    // reading past the end of an empty string.
    Findings& findings = report[0] == 'F' ? failures_ : warnings_;
    const char* reason = report[0] != '\0' && report[1] == ' ' ? report + 2 : report;
    // Counted before the search for a duplicate, so count includes repeats and reasons that find
    // no free slot.
    ++findings.count;
    for (uint32_t i = 0; i < findings.shown; ++i) {
        if (SameReason(findings.reasons[i], reason)) {
            return;
        }
    }
    if (findings.shown < kShownFindings) {
        TextCopy(findings.reasons[findings.shown++], kReasonBytes, reason);
    }
}

void CheckRecord::AddInfo(const char* text) {
    if (infoCount_ < kMaxInfos) {
        TextCopy(infos_[infoCount_++], sizeof(infos_[0]), text);
    }
}

void CheckRecord::AddTiming(const char* operation, uint32_t microseconds) {
    for (uint32_t i = 0; i < kTimedOperations; ++i) {
        if (IsOperation(operation, kTimedNames[i])) {
            Samples& samples = samples_[i];
            // After kMaxSamples values the median rests on the first ones, while longest goes on
            // taking in later times.
            if (samples.count < kMaxSamples) {
                samples.values[samples.count++] = microseconds;
            }
            samples.longest = microseconds > samples.longest ? microseconds : samples.longest;
            return;
        }
    }
}

void CheckRecord::Verdict(LineSink& sink, const CheckCase& check, unsigned status, const char* message) {
    LineBuffer line;
    if (check.figures) {
        for (uint32_t i = 0; i < kTimedOperations; ++i) {
            Samples& samples = samples_[i];
            if (samples.count == 0) {
                continue;
            }
            // Sorting reorders the stored samples, so this method cannot be const. For an even
            // count the upper of the middle two is the median: 10, 20, 30, 40 gives values[2],
            // which is 30.
            Sort(samples.values, samples.count);
            line.Text("FIGURE ").Text(kTimedNames[i]).Text(".median_us ").Decimal(samples.values[samples.count / 2]);
            sink.Line(line.Data());
            line.Clear();
            line.Text("FIGURE ").Text(kTimedNames[i]).Text(".longest_us ").Decimal(samples.longest);
            sink.Line(line.Data());
            line.Clear();
        }
    }
    for (uint32_t i = 0; i < infoCount_; ++i) {
        line.Text("INFO ").Text(infos_[i]);
        sink.Line(line.Data());
        line.Clear();
    }
    // A run that ended badly fails whatever was found, and its findings are not printed.
    if (status != kExitSuccess) {
        line.Text("FAIL: ").Text(message != nullptr ? message : "the run did not finish");
        sink.Line(line.Data());
        return;
    }
    // One failure is enough to leave the warnings out of both the line and the count.
    const Findings& findings = failures_.count > 0 ? failures_ : warnings_;
    if (findings.count == 0) {
        sink.Line("PASS");
        return;
    }
    line.Text(failures_.count > 0 ? "FAIL: " : "WARN: ");
    for (uint32_t i = 0; i < findings.shown; ++i) {
        line.Text(i > 0 ? "; " : "").Text(findings.reasons[i]);
    }
    // One reason found in 600 frames has shown 1 and count 600, which adds "; 600 findings in
    // all".
    if (findings.count > findings.shown) {
        line.Text("; ").Decimal(findings.count).Text(" findings in all");
    }
    sink.Line(line.Data());
}
