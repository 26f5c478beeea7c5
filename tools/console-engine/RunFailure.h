// How the console engine ends a run that cannot go on: the exit status (the simulator's, from
// ExitStatus.h) and the message, thrown from wherever the run stands and
// caught by the run's driver, which prints it as the Windows engine does.
#ifndef VARNEL_CONSOLE_ENGINE_RUN_FAILURE_H
#define VARNEL_CONSOLE_ENGINE_RUN_FAILURE_H

#include <string>

#include "ExitStatus.h"

namespace varnel::console {

struct RunFailure {
    unsigned status;
    std::string message;
};

}  // namespace varnel::console

#endif  // VARNEL_CONSOLE_ENGINE_RUN_FAILURE_H
