// varnel-host's errors: one line on standard error each, "varnel-host: error: ...".
#ifndef VARNEL_FRONT_END_FRONT_END_ERROR_H
#define VARNEL_FRONT_END_FRONT_END_ERROR_H

#include <string.h>

#include <cstdio>
#include <string>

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

}  // namespace varnel::front

#endif  // VARNEL_FRONT_END_FRONT_END_ERROR_H
