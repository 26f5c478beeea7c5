// Where varnel-check takes its options from besides the command line: a configuration file
// (--config FILE) and VARNEL_CHECK_* environment variables, read in that order before the
// command line, whose options then count last; and the checks to run again from an earlier
// report (--rerun-failed REPORT.json).
//
// The file holds the command line's own options, one per line, `--timeout 20` or
// `--skip frames=slow on this runner` (the value is the rest of the line, spaces and all), with
// `#` comment lines and blank lines: the same options, parsed by the same code, so that a file
// and a command line can never mean different things, and no second table of option names or
// parser is needed. Each variable is an option by name: VARNEL_CHECK_TIMEOUT=20 is
// `--timeout 20`, VARNEL_CHECK_FUZZ=1 is `--fuzz` (0 or empty leaves a flag out).
#ifndef VARNEL_CHECKER_CONFIGURATION_H
#define VARNEL_CHECKER_CONFIGURATION_H

#include <optional>
#include <string>
#include <vector>

namespace varnel::check {

// The file's options as command-line arguments, appended to `arguments`; an error naming the
// file and line of one that is no option the file may give.
std::optional<std::string> ConfigurationArguments(const std::string& path, std::vector<std::string>& arguments);

// The VARNEL_CHECK_* variables of `environment` (NAME=VALUE strings) as arguments, in the order
// of their names; an error for one that names no option. VARNEL_CHECK_PROGRAM, the varnel-host
// script's name for another build of the checker, is not an option.
std::optional<std::string> EnvironmentArguments(char** environment, std::vector<std::string>& arguments);

// The ids of the checks that failed in an earlier JSON report of varnel-check (of any plug-in in
// it), each once, in the order of the check table; an error for a file that is no such report or
// one with no failed check.
std::optional<std::string> FailedChecksOf(const std::string& path, std::vector<std::string>& ids);

}  // namespace varnel::check

#endif  // VARNEL_CHECKER_CONFIGURATION_H
