// The supervisor: the varnel-host process the user starts. It reads the command line, starts the
// worker (Worker.h) in a job of its own, shows what the worker reports, enforces the time limit
// per plug-in operation and alone decides the exit status (ExitStatus.h).
#ifndef VARNEL_HOST_SIMULATOR_SUPERVISOR_H
#define VARNEL_HOST_SIMULATOR_SUPERVISOR_H

#include "CommandLine.h"

[[noreturn]] void RunSupervisor(const CommandLine& arguments);

#endif  // VARNEL_HOST_SIMULATOR_SUPERVISOR_H
