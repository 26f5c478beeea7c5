/*
 * Words the failure of an operation whose own running time and simulated sleep together pass the
 * timeout.
 */
#include "HostClock.h"

namespace varnel::host {

std::string SleptPastTimeout(const std::string& operation, uint32_t timeoutSeconds, uint64_t sleptMilliseconds,
                             bool forever, uint64_t ranMicroseconds) {
    const uint64_t limit = uint64_t(timeoutSeconds) * 1000000;
    // A sum equal to the limit passes: with 1 s, 900 ms slept and 100000 microseconds run make
    // exactly 1000000.
    if (!forever && sleptMilliseconds * 1000 + ranMicroseconds <= limit) {
        return "";
    }
    return operation + " did not return within " + std::to_string(timeoutSeconds) + " s (--timeout): " +
           (forever ? std::string("it called the host's Sleep(INFINITE), which never returns")
                    : "it slept " + std::to_string(sleptMilliseconds) + " ms in the host's Sleep");
}

}  // namespace varnel::host
