#include "CheckerOutput.h"

#include "VarnelText.h"
#include "WideText.h"
#include "WireCodec.h"

namespace varnel::windows {

namespace {

const char kEngine[] = "windows";

void WriteAll(HANDLE out, const std::string& text) {
    DWORD written = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

void WriteCaseRecord(HANDLE out, wire::CaseRecord record) {
    record.engine = kEngine;
    WriteAll(out, wire::Encode(record));
}

void WriteCasesEnd(HANDLE out, size_t cases) { WriteAll(out, wire::EncodeCasesEnd(cases)); }

bool WriteTranscriptFile(const std::wstring& folder, std::string_view id, const std::string& lines,
                         std::string* problem) {
    if (folder.empty()) {
        return true;
    }
    std::wstring path = folder + L"\\" + std::wstring(id.begin(), id.end()) + L".txt";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    const bool wrote = file != INVALID_HANDLE_VALUE &&
                       WriteFile(file, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    if (!wrote) {
        *problem = "cannot write the transcript " + text::Quoted(ToUtf8(path));
    }
    return wrote;
}

}  // namespace varnel::windows
