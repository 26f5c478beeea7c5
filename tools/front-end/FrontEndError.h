// varnel-host's errors: one line on standard error each, "varnel-host: error: ...".
#ifndef VARNEL_FRONT_END_FRONT_END_ERROR_H
#define VARNEL_FRONT_END_FRONT_END_ERROR_H

#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "ExitStatus.h"

namespace varnel::front {

inline int Error(int status, const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "varnel-host: error: %s\n", message.c_str());
    return status;
}

// A stop signal ended what varnel-host had started: said so, and 128 + the signal's number.
inline int Interrupted(int signal) {
    return Error(128 + signal, std::string("interrupted by SIG") + sigabbrev_np(signal) +
                                   "; the simulator and its worker were stopped");
}

// Why `program` (the `what` of the kit) cannot be run, or nothing when it is there (mode as
// access(2) takes it: X_OK, or F_OK for a Windows program).
inline std::optional<std::string> NotBuilt(const std::string& program, const char* what, int mode = X_OK) {
    if (::access(program.c_str(), mode) == 0) return std::nullopt;
    return std::string("the ") + what + " is not built yet (" + program + " is missing); run make first";
}

// Whether `program` is there to be run; when it is not, says so and sets `status` to
// kExitNotBuilt.
inline bool BuiltOrSay(const std::string& program, const char* what, int& status, int mode = X_OK) {
    const std::optional<std::string> why = NotBuilt(program, what, mode);
    if (why) status = Error(host::kExitNotBuilt, *why);
    return !why;
}

}  // namespace varnel::front

#endif  // VARNEL_FRONT_END_FRONT_END_ERROR_H
