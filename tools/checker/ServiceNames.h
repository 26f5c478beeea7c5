// The names of host services that a plug-in module holds in its data: every NUL-terminated
// "IVarnel..." identifier, as a plug-in passes it to IVarnelKernelHost::GetInterface.
//
// Read by the `services` file check, which warns on a name that no host gives. Pure.
#ifndef VARNEL_CHECKER_SERVICE_NAMES_H
#define VARNEL_CHECKER_SERVICE_NAMES_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::check {

// Each name once, in the order first found. A name right after a digit is part of a g++ mangled
// name (such as 19IVarnelLoaderPlugin) and one followed by anything but NUL part of an MSVC one
// (IVarnelLoaderPlugin@@): neither is a service name.
std::vector<std::string> FindServiceNames(std::string_view bytes);

// The services that a host gives, by the names in include/.
const std::vector<std::string>& HostServiceNames();

// Why no host gives this name ("no host gives it; IVarnelHostOs differs only in case"), or
// nothing for a name that a host gives.
std::optional<std::string> UnknownServiceProblem(const std::string& name);

}  // namespace varnel::check

#endif  // VARNEL_CHECKER_SERVICE_NAMES_H
