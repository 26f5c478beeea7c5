// The one part of the text runtime that calls Windows: writing a finished line.
#include "Text.h"
#include "Win32Api.h"

void LineBuffer::WriteLine(void* handle) {
    Char('\n');
    if (data_[length_ - 1] != '\n') {
        data_[length_ - 1] = '\n';  // The line was cut: keep its ending.
    }
    uint32_t written = 0;
    WriteFile(handle, data_, length_, &written, nullptr);
    Clear();
}
