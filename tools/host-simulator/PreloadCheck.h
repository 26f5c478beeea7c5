// Checks a module file as the Windows loader would, before it is loaded: that it can be read, that
// it is a 32-bit x86 DLL, that every section's data lies within the file, and that every function
// it imports exists in its DLL on this system. Wine's loader lets some of these pass (it fills a
// missing import with a stub and maps a cut section with zeros), so the simulator checks itself.
#ifndef VARNEL_HOST_SIMULATOR_PRELOAD_CHECK_H
#define VARNEL_HOST_SIMULATOR_PRELOAD_CHECK_H

// Returns when the module may be loaded; otherwise reports the failure (statuses 3, 4 or 5, with
// a line naming the file and what is wrong) and ends the worker.
void CheckModuleBeforeLoading(const char* path);

#endif  // VARNEL_HOST_SIMULATOR_PRELOAD_CHECK_H
