// <stdio.h> in a plug-in module: not available, and the compiler says why and what to use.
#error \
    "<stdio.h>: a plug-in module has no C library and no console of its own: format text with VarnelFormat.h (varnel::TextBuffer) and print it with the host's IVarnelHostConsole::Print"
