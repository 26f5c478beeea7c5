/*
 * Turns addresses and result codes into the text of output lines, and reads decimal numbers back
 * under strict limits.
 */
#include "Format.h"

namespace varnel::host {

std::string Pointer(const void* pointer) { return Hex(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)), 8); }

const char* ResultName(HRESULT result) {
    // The cast lets failure codes, which are negative as an HRESULT, match the unsigned case
    // labels.
    switch (static_cast<uint32_t>(result)) {
        case 0x00000000u: return "S_OK";
        case 0x00000001u: return "S_FALSE";
        case 0x80004001u: return "E_NOTIMPL";
        case 0x80004002u: return "E_NOINTERFACE";
        case 0x80004003u: return "E_POINTER";
        case 0x80004004u: return "E_ABORT";
        case 0x80004005u: return "E_FAIL";
        case 0x8000FFFFu: return "E_UNEXPECTED";
        case 0x80070005u: return "E_ACCESSDENIED";
        case 0x8007000Eu: return "E_OUTOFMEMORY";
        case 0x80070057u: return "E_INVALIDARG";
        default: return nullptr;
    }
}

std::string ResultText(HRESULT result) {
    const char* name = ResultName(result);
    // A code without a name still shows its digits: 0x80040154 gives "HRESULT (0x80040154)".
    return std::string(name != nullptr ? name : "HRESULT") + " (" + Hex(static_cast<uint32_t>(result), 8) + ")";
}

bool ParseWholeNumber(const char* text, uint32_t low, uint32_t high, uint32_t* value) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    uint64_t number = 0;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') {
            return false;
        }
        number = number * 10 + static_cast<uint64_t>(*text - '0');
        // Checked after each digit, so number is at most 4294967295 before the next step, and
        // times ten plus nine cannot overflow 64 bits.
        if (number > 0xFFFFFFFFu) {
            return false;
        }
    }
    if (number < low || number > high) {
        return false;
    }
    *value = static_cast<uint32_t>(number);
    return true;
}

}  // namespace varnel::host
