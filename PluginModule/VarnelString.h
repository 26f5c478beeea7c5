// The string and memory functions of C that a plug-in module may call, and that the compilers
// call on their own: the plug-in runtime defines them (a console has no C library), so a module
// links them like its own code. Also included as <string.h> and <cstring> in a module's sources.
//
// Natively (the native ABI, for tests) the C library's <string.h> gives them.
#ifndef VARNEL_PLUGIN_MODULE_VARNEL_STRING_H
#define VARNEL_PLUGIN_MODULE_VARNEL_STRING_H

#include <stddef.h>

#if defined(_WIN32)
extern "C" {
void* memcpy(void* destination, const void* source, size_t count);
void* memmove(void* destination, const void* source, size_t count);
void* memset(void* destination, int value, size_t count);
int memcmp(const void* left, const void* right, size_t count);
void* memchr(const void* bytes, int value, size_t count);
size_t strlen(const char* text);
size_t strnlen(const char* text, size_t most);
int strcmp(const char* left, const char* right);
int strncmp(const char* left, const char* right, size_t most);
char* strchr(const char* text, int character);
char* strrchr(const char* text, int character);
char* strstr(const char* text, const char* part);
}
#else
#include <string.h>
#endif

namespace varnel {

// Copies source into destination, which holds capacity bytes, cutting it short to fit: never
// writes past destination and always ends it with a NUL (when capacity is at least 1). Returns
// the length of source, so a result of capacity or more says the copy was cut. Null source copies
// nothing.
size_t CopyText(char* destination, size_t capacity, const char* source) noexcept;

}  // namespace varnel

#endif  // VARNEL_PLUGIN_MODULE_VARNEL_STRING_H
