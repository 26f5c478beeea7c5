// The threads a plug-in starts in the worker. Plug-ins for this host start none: every call comes on
// the host's thread. A TLS callback of the worker's own program hears of every thread as it starts;
// one whose start address lies in the module is the plug-in's, started in the operation that had
// begun last when it was created. Its start, the loader's thread attach, is a step of its own: the
// loader calls every DLL's entry function there, holding its lock, before this program's callback,
// so a watch thread reports such a thread that holds the lock unseen, until it lets the lock go.
// The worker then tells a fault on such a thread from the operation that happened to be running,
// and a `threads` check judges host calls from it and threads left running.
#ifndef VARNEL_WINDOWS_ENGINE_PLUGIN_THREADS_H
#define VARNEL_WINDOWS_ENGINE_PLUGIN_THREADS_H

#include <stdint.h>

#include <string>

namespace varnel::windows {

// Starts watching, from the host's thread (the one that calls the plug-in); threads started
// before this are the worker's own.
void WatchPluginThreads(const uint8_t* moduleBase, uint32_t moduleSize);
void SetPluginModule(const uint8_t* moduleBase, uint32_t moduleSize);
// A plug-in operation begins ("OnInitialize"): threads created from now on were started in it.
void BeginOperation(const std::string& operation);

// Waits until no thread the plug-in started is still starting (in the loader's thread attach, or
// waiting for it), as a host's next call into the loader would.
void WaitForThreadAttaches();

bool OnHostThread();
// "a thread the plug-in started in OnInitialize" for a plug-in's thread that runs this, else empty
// (also for a thread other than the host's that is not known as the plug-in's).
std::string DescribeCurrentPluginThread();
// "a thread the plug-in started in OnInitialize" for the first of its threads still running, else
// empty.
std::string DescribeRunningPluginThread();
// Before the module is unloaded: suspends every thread the plug-in started that still runs, so that
// none runs on in code that is no longer there (and faults in whatever the run does next), and
// returns the first one's description as DescribeRunningPluginThread does, or empty for none.
std::string StopRunningPluginThreads();

}  // namespace varnel::windows

#endif  // VARNEL_WINDOWS_ENGINE_PLUGIN_THREADS_H
