// The supervisor: the varnel-host process the user starts. It reads the command line, starts each
// worker (Worker.h) in a job of its own, shows what the workers report, enforces the time limit per
// plug-in operation and alone decides the exit status (ExitStatus.h) or, for the run checks of a
// conformance check, each check's verdict (CheckRecord.h).
#ifndef VARNEL_HOST_SIMULATOR_SUPERVISOR_H
#define VARNEL_HOST_SIMULATOR_SUPERVISOR_H

namespace varnel::windows {

[[noreturn]] void RunSupervisor(int argc, wchar_t** argv);

}  // namespace varnel::windows

#endif  // VARNEL_HOST_SIMULATOR_SUPERVISOR_H
