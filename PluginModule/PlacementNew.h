// Placement new and the nothrow forms of new, for building objects in storage that the module
// already has, or in storage that may not be there: <new>, which a module in the MSVC C++ ABI
// gets from the runtime's StandardHeaders/ (it has no C++ library).
#ifndef VARNEL_PLUGIN_MODULE_PLACEMENT_NEW_H
#define VARNEL_PLUGIN_MODULE_PLACEMENT_NEW_H

#include <new>

#endif  // VARNEL_PLUGIN_MODULE_PLACEMENT_NEW_H
