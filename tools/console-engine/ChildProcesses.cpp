#include "ChildProcesses.h"

#include "ExitStatus.h"

namespace varnel::console {

size_t ChildProcesses::Start(const std::function<std::string()>& body) {
    process::Limits limits;
    // In this process's group: whoever stops the engine with its group (the checker) stops them too.
    limits.ownGroup = false;
    return runner_.Fork(
        [&body] {
            try {
                return body();
            } catch (...) {
                ::_exit(host::kExitSimulatorFailed);  // the engine's own failure, told apart
            }
        },
        limits);
}

bool ChildProcesses::Wait(size_t* number, bool* whole, std::string* text) {
    process::Finished finished;
    if (!runner_.Wait(&finished)) return false;
    using Kind = process::ProcessEnd::Kind;
    *number = finished.number;
    *whole = finished.end.kind == Kind::Exited && finished.end.code == host::kExitSuccess;
    *text = *whole                                 ? std::move(finished.output)
            : finished.end.kind == Kind::Signalled ? "was killed by signal " + std::to_string(finished.end.code)
            : finished.end.kind == Kind::Exited    ? "ended with status " + std::to_string(finished.end.code)
                                                   : "could not be started";
    return true;
}

}  // namespace varnel::console
