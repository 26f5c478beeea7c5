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
    while (*name != '\0' && *operation == *name) {
        ++operation;
        ++name;
    }
    return *name == '\0' && (*operation == '\0' || *operation == ' ');
}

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

void WriteText(void* handle, const char* a, const char* b = "", const char* c = "") {
    LineBuffer line;
    line.Text(a).Text(b).Text(c).WriteLine(handle);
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

void CheckRecord::AddFinding(const char* report) {
    bool failure = report[0] == 'F';
    const char* reason = report[0] != '\0' && report[1] == ' ' ? report + 2 : report;
    uint32_t& count = failure ? failureCount_ : warningCount_;
    char(*list)[256] = failure ? failures_ : warnings_;
    if (count < kMaxFindings) {
        TextCopy(list[count], sizeof(list[count]), reason);
    }
    ++count;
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
            if (samples.count < kMaxSamples) {
                samples.values[samples.count++] = microseconds;
            }
            samples.longest = microseconds > samples.longest ? microseconds : samples.longest;
            return;
        }
    }
}

void CheckRecord::PrintVerdict(void* handle, const CheckCase& check, unsigned status, const char* message) {
    if (check.figures) {
        for (uint32_t i = 0; i < kTimedOperations; ++i) {
            Samples& samples = samples_[i];
            if (samples.count == 0) {
                continue;
            }
            Sort(samples.values, samples.count);
            LineBuffer line;
            line.Text("FIGURE ").Text(kTimedNames[i]).Text(".median_us ").Decimal(samples.values[samples.count / 2]);
            line.WriteLine(handle);
            line.Text("FIGURE ").Text(kTimedNames[i]).Text(".longest_us ").Decimal(samples.longest);
            line.WriteLine(handle);
        }
    }
    for (uint32_t i = 0; i < infoCount_; ++i) {
        WriteText(handle, "INFO ", infos_[i]);
    }
    if (status != kExitSuccess) {
        WriteText(handle, "FAIL: ", message != nullptr ? message : "the run did not finish");
        return;
    }
    LineBuffer line;
    if (failureCount_ > 0 || warningCount_ > 0) {
        bool failed = failureCount_ > 0;
        uint32_t count = failed ? failureCount_ : warningCount_;
        char(*list)[256] = failed ? failures_ : warnings_;
        line.Text(failed ? "FAIL: " : "WARN: ");
        for (uint32_t i = 0; i < count && i < kMaxFindings; ++i) {
            line.Text(i > 0 ? "; " : "").Text(list[i]);
        }
        if (count > kMaxFindings) {
            line.Text("; and ").Decimal(count - kMaxFindings).Text(" more");
        }
        line.WriteLine(handle);
        return;
    }
    WriteText(handle, "PASS");
}
