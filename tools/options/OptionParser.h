// Reads a command line through the one table of options (OptionTable.h), the same way in every
// program: options before a "--" (or anywhere before it), operands after; each option's value
// within the table's bounds; a repeated option that the table does not mark repeatable refused,
// so that `--level quick --level full` says which was meant instead of taking one of them.
#ifndef VARNEL_OPTIONS_OPTION_PARSER_H
#define VARNEL_OPTIONS_OPTION_PARSER_H

#include <cstdint>
#include <optional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "OptionTable.h"

namespace varnel::options {

// One option as given, with its value ("" for a flag).
struct Given {
    const Option* option;
    std::string value;
};

// What a command line gave: the options in the order given, and the operands.
struct ParsedOptions {
    std::vector<Given> given;
    std::vector<std::string> operands;

    bool Has(std::string_view name) const;
    // The value of a single-valued option, or nullptr when it was not given.
    const std::string* Value(std::string_view name) const;
    // Every value of a repeatable option, in the order given.
    std::vector<std::string> Values(std::string_view name) const;
    // A whole number's value (already within its bounds), or `otherwise`.
    uint32_t Whole(std::string_view name, uint32_t otherwise) const;
    // A whole number's value, or the table's default for it (an option whose default is a number).
    uint32_t Whole(std::string_view name) const;
    // A number of seconds' value, or the table's default for it.
    double Seconds(std::string_view name) const;
    // The options given, in their order, as a command line passes them on: each name, then its
    // value unless it takes none; those named in `leftOut` are not passed on. No operands.
    std::vector<std::string> Arguments(std::initializer_list<std::string_view> leftOut) const;
};

// Reads `arguments` (the program's name left out) as `taker` takes them, into `parsed`. Returns
// the reason for a wrong command line: an option `taker` does not take (`known` names the takers
// whose options are nevertheless known, so that the reason says which mode takes it), a value
// missing, out of bounds or not among the choices, a single-valued option given twice. The whole
// line is read whatever is wrong with it; the reason is the first problem's.
std::optional<std::string> ParseOptions(const std::vector<std::string>& arguments, unsigned taker,
                                        ParsedOptions& parsed, unsigned known = 0);

// `later` over `earlier`: a single-valued option of `later` replaces the one of `earlier`, a
// repeatable one adds its values, and the operands follow. For options read from several places
// (a configuration file, variables, the command line) of which the last counts.
void Overlay(ParsedOptions& earlier, const ParsedOptions& later);

// The text of a whole number of the option's bounds as ParseOptions reads it, for a value that
// comes from elsewhere (a file, a variable); false when it is none.
bool ParseWhole(const Option& option, std::string_view text, uint32_t* value);

}  // namespace varnel::options

#endif  // VARNEL_OPTIONS_OPTION_PARSER_H
