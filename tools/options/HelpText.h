// `varnel-host --help` and the usage lines of every wrong command line, written from the one
// table of options (OptionTable.h) and the one table of exit statuses (ExitStatus.h), so that the
// help names every option the programs take, with their bounds and defaults.
#ifndef VARNEL_OPTIONS_HELP_TEXT_H
#define VARNEL_OPTIONS_HELP_TEXT_H

#include <string>
#include <vector>

namespace varnel::options {

// The usage of one mode of the front end (a Taker bit), "varnel-host --console [--frames N] ...
// PLUGIN.dll", on one line, without "usage: ".
std::string ModeUsage(unsigned taker);

// Every option `taker` takes (a Taker bit: a mode or a program), "[--frames N] [--quiet]...", each
// after a space, in the table's order; the mode flags left out.
std::string OptionsUsage(unsigned taker);

// "usage: " and the mode's usage, as a wrong command line ends.
std::string UsageOf(unsigned taker);

// The whole help: every mode's usage, every option of the front end with its help line, bounds
// and default, what the check and the console engine do, and the exit statuses.
std::vector<std::string> HelpLines();

}  // namespace varnel::options

#endif  // VARNEL_OPTIONS_HELP_TEXT_H
