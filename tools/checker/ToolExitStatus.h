// The exit statuses the checking tools share (varnel-check, varnel-cpu-check, varnel-module),
// beside 0 for success and each tool's own 1 for what it found: the same number means the same
// thing in each, as the tools' usage texts and the documentation say.
#ifndef VARNEL_CHECKER_TOOL_EXIT_STATUS_H
#define VARNEL_CHECKER_TOOL_EXIT_STATUS_H

namespace varnel::check {

constexpr int kExitUsage = 2;  // a wrong command line
constexpr int kExitUnreadable = 3;  // a file that does not exist or cannot be read
constexpr int kExitNotPe32 = 4;  // a file that is no PE32 image for i386

}  // namespace varnel::check

#endif  // VARNEL_CHECKER_TOOL_EXIT_STATUS_H
