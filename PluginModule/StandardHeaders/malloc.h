// <malloc.h> in a plug-in module: not available, and the compiler says why and what to use.
#error \
    "<malloc.h>: a plug-in module has no malloc: take memory with new (std::nothrow) or the host's IVarnelHostOs::AllocateMemory"
