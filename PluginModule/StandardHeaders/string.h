// <string.h> in a plug-in module: the runtime's string and memory functions (VarnelString.h).
#include "VarnelString.h"
