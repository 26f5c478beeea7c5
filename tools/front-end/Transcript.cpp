#include "Transcript.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "ExitStatus.h"

namespace varnel::front {

namespace {

const char kPathLine[] = "varnel-host: loading ";  // the line that names the module's path
const size_t kDiffLinesShown = 20;
const size_t kContext = 3;  // lines of context around each change, as diff -u shows
const size_t kMostCells = 4000000;  // the largest table of common lines the diff makes

std::vector<std::string> EventLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, sizeof(kPathLine) - 1, kPathLine) != 0) lines.push_back(line);
    return lines;
}

// The lines of a unified diff of a and b without its two header lines ("-" a's, "+" b's, " " both),
// in hunks of kContext lines of context (a longest common subsequence of the lines).
std::vector<std::string> UnifiedDiff(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // The common start and end are taken off first, so that the table is only as big as the change.
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
    const size_t n = a.size() - head - tail, m = b.size() - head - tail;
    // Past kMostCells the changed middle is shown as a's lines, then b's, without the table.
    const bool matched = n * m <= kMostCells;
    std::vector<std::vector<uint32_t>> common(matched ? n + 1 : 1, std::vector<uint32_t>(matched ? m + 1 : 1, 0));
    for (size_t i = matched ? n : 0; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            common[i][j] =
                a[head + i] == b[head + j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    // Every line with its mark, in order.
    struct Line {
        char mark;
        size_t inA, inB;  // its line numbers (0-based) in a and b
    };
    std::vector<Line> all;
    for (size_t i = 0; i < head; ++i) all.push_back({' ', i, i});
    size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (!matched) {
            if (i < n) all.push_back({'-', head + i++, head + j});
            else all.push_back({'+', head + i, head + j++});
        } else if (i < n && j < m && a[head + i] == b[head + j]) all.push_back({' ', head + i++, head + j++});
        else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1])) all.push_back({'-', head + i++, head + j});
        else all.push_back({'+', head + i, head + j++});
    }
    for (size_t k = 0; k < tail; ++k) all.push_back({' ', a.size() - tail + k, b.size() - tail + k});
    std::vector<size_t> changes;
    for (size_t k = 0; k < all.size(); ++k)
        if (all[k].mark != ' ') changes.push_back(k);
    std::vector<std::string> diff;
    for (size_t first = 0; first < changes.size();) {
        // A hunk: the changes less than 2 * kContext unchanged lines apart, with kContext lines
        // of context on either side.
        size_t last = first;
        while (last + 1 < changes.size() && changes[last + 1] - changes[last] <= 2 * kContext + 1) ++last;
        const size_t begin = changes[first] >= kContext ? changes[first] - kContext : 0;
        const size_t end = std::min(all.size(), changes[last] + kContext + 1);
        size_t countA = 0, countB = 0;
        for (size_t t = begin; t < end; ++t) {
            countA += all[t].mark != '+';
            countB += all[t].mark != '-';
        }
        // A range of no lines names the line before it, as diff -u does.
        const auto range = [](size_t start, size_t count) {
            return std::to_string(count == 0 ? start : start + 1) + (count == 1 ? "" : "," + std::to_string(count));
        };
        diff.push_back("@@ -" + range(all[begin].inA, countA) + " +" + range(all[begin].inB, countB) + " @@");
        for (size_t t = begin; t < end; ++t)
            diff.push_back(std::string(1, all[t].mark) + (all[t].mark == '+' ? b[all[t].inB] : a[all[t].inA]));
        first = last + 1;
    }
    return diff;
}

}  // namespace

std::optional<TranscriptFailure> FinishTranscript(TranscriptMode mode, const std::string& path,
                                                  const std::string& output) {
    if (mode == TranscriptMode::Record) {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        for (const std::string& line : EventLines(output)) file << line << '\n';
        file.close();
        if (!file) return TranscriptFailure{host::kExitCannotOpen, "cannot write the transcript " + path};
        return std::nullopt;
    }
    if (mode != TranscriptMode::Expect) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    std::ostringstream kept;
    kept << file.rdbuf();
    const std::vector<std::string> expected = EventLines(kept.str()), actual = EventLines(output);
    if (expected == actual) return std::nullopt;
    const std::vector<std::string> diff = UnifiedDiff(expected, actual);
    for (size_t k = 0; k < diff.size() && k < kDiffLinesShown; ++k) std::cout << diff[k] << '\n';
    if (diff.size() > kDiffLinesShown)
        std::cout << "... (" << diff.size() - kDiffLinesShown << " more lines of the diff)\n";
    std::cout.flush();
    return TranscriptFailure{host::kExitTranscriptDiffers, "the run's events differ from the transcript " + path};
}

}  // namespace varnel::front
