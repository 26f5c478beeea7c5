// varnel-host --new-plugin DIR [--name NAME]: a copy of the SDK's template under the plug-in's own
// name (its class, files, module and include guards).
#ifndef VARNEL_FRONT_END_NEW_PLUGIN_H
#define VARNEL_FRONT_END_NEW_PLUGIN_H

#include <string>

#include "Layout.h"

namespace varnel::front {

// Makes the project and says how to build it; the exit status (2 a wrong name or folder, 3 a
// folder that cannot be written), with the error written.
int NewPlugin(const Layout& layout, const std::string& folder, const std::string& name, const std::string& usage);

}  // namespace varnel::front

#endif  // VARNEL_FRONT_END_NEW_PLUGIN_H
