// What a worker sends the supervisor, read as it comes and never waited for: its output and
// errors through a pipe, split into lines, and its reports through the ring they share.
#ifndef VARNEL_WINDOWS_ENGINE_WORKER_STREAMS_H
#define VARNEL_WINDOWS_ENGINE_WORKER_STREAMS_H

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "ReportRing.h"
#include "WireCodec.h"

namespace varnel::windows {

// Lines arriving on a pipe (the worker's output and errors), split as they come.
struct LineReader {
    HANDLE pipe = nullptr;
    std::string pending;
    bool closed = false;
};

const size_t kMaxLineBytes = 4095;  // A longer line is passed on in parts of this size.

// Passes each whole line of what arrived to onLine; a line's start waits in the reader.
template <typename OnLine>
void SplitLines(LineReader& reader, const char* chunk, size_t size, OnLine onLine) {
    for (size_t i = 0; i < size; ++i) {
        if (chunk[i] == '\n' || reader.pending.size() == kMaxLineBytes) {
            if (chunk[i] == '\n' && !reader.pending.empty() && reader.pending.back() == '\r') {
                reader.pending.pop_back();  // A Windows line ending.
            }
            onLine(reader.pending);
            reader.pending.clear();
            if (chunk[i] == '\n') {
                continue;
            }
        }
        reader.pending += chunk[i];
    }
}

// Reads what is there without waiting; calls onLine for each whole line. Returns whether it read.
template <typename OnLine>
bool Drain(LineReader& reader, OnLine onLine) {
    if (reader.closed) {
        return false;
    }
    DWORD available = 0;
    if (!PeekNamedPipe(reader.pipe, nullptr, 0, nullptr, &available, nullptr)) {
        reader.closed = true;  // Every writer has gone.
        return false;
    }
    if (available == 0) {
        return false;
    }
    char chunk[4096];
    DWORD read = 0;
    if (!ReadFile(reader.pipe, chunk, available < sizeof(chunk) ? available : sizeof(chunk), &read, nullptr)) {
        reader.closed = true;
        return false;
    }
    SplitLines(reader, chunk, read, onLine);
    return read > 0;
}

// Takes the records the worker has put in the ring (ReportRing.h, WireCodec.h) and makes room for
// more. Returns whether there were any. Counters that no worker of ours leaves, or a record that
// is garbled or too long (a plug-in wrote over them), end the reading: what came before stands,
// and the run did not finish: `closed` is set, and no more is read.
bool DrainRing(bool& closed, wire::RecordReader& records, ReportRing* ring, std::vector<wire::Record>* got);

}  // namespace varnel::windows

#endif  // VARNEL_WINDOWS_ENGINE_WORKER_STREAMS_H
