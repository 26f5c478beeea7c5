// <stdlib.h> in a plug-in module: not available, and the compiler says why and what to use.
#error \
    "<stdlib.h>: a plug-in module has no C library: take memory with new (std::nothrow) or the host's IVarnelHostOs::AllocateMemory, strings with VarnelString.h"
