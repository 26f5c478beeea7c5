// Which module a file is, read from its own bytes: the LED plug-in of this kit names its colour in
// the console line it prints ("Enabling green led...", a row of LoaderPlugin/LedColours.txt), and
// every module names itself in its export directory (VarnelLoaderPlugin.dll, FrameCounter.dll).
#ifndef VARNEL_DEPLOY_MODULE_IDENTITY_H
#define VARNEL_DEPLOY_MODULE_IDENTITY_H

#include <cstdint>
#include <string>
#include <vector>

namespace varnel::deploy {

// The module's own name from its export directory, or empty when the file has none that can be read.
std::string ExportedModuleName(const std::vector<uint8_t>& bytes);

// One phrase for the output: "the LED plug-in, green (its console line "Enabling green led...")",
// "the plug-in FrameCounter.dll (not an LED build of this kit)" or "not a Windows module".
std::string DescribeModule(const std::vector<uint8_t>& bytes);

}  // namespace varnel::deploy

#endif  // VARNEL_DEPLOY_MODULE_IDENTITY_H
