/*
 * Opens files and modules by UTF-8 path and reads files into memory. Each path is first converted
 * into one shared UTF-16 buffer, so a converted path lasts only until the next conversion or
 * module name query. Both readers go through Open, keep the error code of the step that failed,
 * and close the handle on every way out once the file is open.
 */
#include "Files.h"

#include "Utf.h"

namespace {

const uint32_t kErrorInvalidName = 123;
const uint32_t kErrorNotEnoughMemory = 8;

// One path at a time in UTF-16: these programs are single-threaded where they open files.
char16_t g_widePath[kMaxPathUnits];

const char16_t* Wide(const char* path) {
    return Utf8ToUtf16(path, g_widePath, kMaxPathUnits) < 0 ? nullptr : g_widePath;
}

Handle Open(const char* path, uint32_t* error) {
    const char16_t* wide = Wide(path);
    if (wide == nullptr) {
        *error = kErrorInvalidName;
        return kInvalidHandle;
    }
    // Other programs may have the file open for reading, but one that holds it open for writing
    // makes this fail.
    Handle file = CreateFileW(wide, kGenericRead, kFileShareRead, nullptr, kOpenExisting, 0, nullptr);
    *error = file == kInvalidHandle ? GetLastError() : 0;
    return file;
}

}  // namespace

uint32_t ReadFileStart(const char* path, uint8_t* buffer, uint32_t size, uint32_t* read) {
    *read = 0;
    uint32_t error = 0;
    Handle file = Open(path, &error);
    if (file == kInvalidHandle) {
        return error;
    }
    // The error is taken before CloseHandle, which could replace it. A file shorter than size is a
    // success with a smaller *read.
    error = ReadFile(file, buffer, size, read, nullptr) ? 0 : GetLastError();
    CloseHandle(file);
    return error;
}

uint32_t ReadWholeFile(const char* path, uint32_t limit, uint8_t** bytes, uint32_t* size) {
    *bytes = nullptr;
    *size = 0;
    uint32_t error = 0;
    Handle file = Open(path, &error);
    if (file == kInvalidHandle) {
        return error;
    }
    int64_t length = 0;
    if (!GetFileSizeEx(file, &length)) {
        error = GetLastError();
    } else if (length > limit) {
        error = kErrorNotEnoughMemory;
    } else {
        // The cast loses nothing, as length is at most the 32-bit limit. The extra byte gives even
        // an empty file a block, and since VirtualAlloc zeroes new pages, a zero byte follows the
        // contents.
        uint32_t wanted = static_cast<uint32_t>(length);
        *bytes = static_cast<uint8_t*>(VirtualAlloc(nullptr, wanted + 1, kMemCommit | kMemReserve, kPageReadWrite));
        uint32_t read = 0;
        if (*bytes == nullptr) {
            error = kErrorNotEnoughMemory;
        } else if (!ReadFile(file, *bytes, wanted, &read, nullptr)) {
            error = GetLastError();
        } else {
            *size = read;
        }
        if (error != 0 && *bytes != nullptr) {
            VirtualFree(*bytes, 0, kMemRelease);
            *bytes = nullptr;
        }
    }
    CloseHandle(file);
    return error;
}

ModuleHandle LoadLibraryUtf8(const char* path, uint32_t flags) {
    const char16_t* wide = Wide(path);
    return wide == nullptr ? nullptr : LoadLibraryExW(wide, nullptr, flags);
}

bool ModuleFileNameUtf8(ModuleHandle module, char* name, uint32_t capacity) {
    uint32_t units = GetModuleFileNameW(module, g_widePath, kMaxPathUnits);
    // A name that was cut gives the full buffer size as its count, so only a smaller count means a
    // whole name.
    if (units == 0 || units >= kMaxPathUnits) {
        return false;
    }
    g_widePath[units] = 0;
    return Utf16ToUtf8(g_widePath, name, capacity) >= 0;
}
