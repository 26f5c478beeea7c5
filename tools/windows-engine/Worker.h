// The worker: the process in which the plug-in runs. It loads the module, carries out the run
// plan (RunPlan.h) and reports each step to the supervisor, which alone decides the run's result.
// Whatever the plug-in does to this process, the supervisor sees what was reported.
#ifndef VARNEL_WINDOWS_ENGINE_WORKER_H
#define VARNEL_WINDOWS_ENGINE_WORKER_H

namespace varnel::windows {

// argv: PROGRAM --worker REPORT_HANDLE SUPERVISOR_HANDLE PLAN PLUGIN.dll (WorkerProtocol.h).
[[noreturn]] void RunWorker(int argc, wchar_t** argv);

}  // namespace varnel::windows

#endif  // VARNEL_WINDOWS_ENGINE_WORKER_H
