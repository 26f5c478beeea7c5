// Whether the calling thread's chain of SEH records (fs:[0]) can be walked: a plug-in that
// returned without taking its record off the chain leaves it pointing into a dead frame, whose
// words the next calls overwrite, and a dispatcher that walks it calls garbage as a handler and
// never ends. The worker looks at the chain on the first chance of every fault, before anything
// walks it, and reports a fault under a broken chain at once.
#ifndef VARNEL_WINDOWS_ENGINE_SEH_CHAIN_H
#define VARNEL_WINDOWS_ENGINE_SEH_CHAIN_H

#include <windows.h>

#include <string>

namespace varnel::windows {

// The calling thread's information block, whose first words are the chain's head and the stack's
// range; fs:[0x18] holds its own address.
const NT_TIB* ThreadBlock();

// The head of the calling thread's chain, for ChainProblem's `reaches`.
const void* SehChainHead();

// What is wrong with the calling thread's chain, or "" when every record lies on its stack, each
// further up than the one before, with a handler in the code of a loaded module, up to the end of
// the chain, and (unless null) through the record `reaches`: the head as a plug-in operation
// began, which the plug-in's own records must lead back to.
std::string SehChainProblem(const void* reaches);

}  // namespace varnel::windows

#endif  // VARNEL_WINDOWS_ENGINE_SEH_CHAIN_H
