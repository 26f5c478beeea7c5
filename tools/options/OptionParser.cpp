/*
 * Turns a list of words into options and operands by looking each one up in the table for a single
 * taker. ParseOptions does the reading and appends to a ParsedOptions, Overlay merges two of them,
 * and the accessors search the result by the option's table name. Values stay as text and are
 * converted again on each request, so the accessors rely on ParseOptions having returned no
 * reason. A Given points at its row in kOptions, which lasts as long as the program.
 */
#include "OptionParser.h"

#include <algorithm>
#include <cstdlib>

#include "Format.h"
#include "VarnelText.h"

namespace varnel::options {

namespace {

// The unit of a whole number's argument in a reason: "a whole number of seconds".
std::string Unit(const Option& option) {
    // The match is on the argument word in the table row, so a row with "N" or "S" gets no unit
    // and the reason reads "a whole number from 1 to 64".
    const std::string_view argument = option.argument;
    if (argument == "SECONDS") return " of seconds";
    if (argument == "BYTES") return " of bytes";
    if (argument == "INSTRUCTIONS") return " of instructions";
    return "";
}

// The modes that take an option, as the reason for one given in another mode names them.
std::string ModesOf(unsigned takers) {
    // The mask drops the bits of started programs, so a row taken by kConsole and kConsoleEngine
    // still counts as the console's alone.
    if ((takers & kFrontEndModes) == kConsole) return "is the console engine's (--console)";
    std::string modes;
    const auto add = [&](unsigned bit, const char* flag) {
        if ((takers & bit) == 0) return;
        modes += modes.empty() ? "goes with " : " or ";
        modes += flag;
    };
    add(kConsole, "--console");
    // Listing is typed as --check --list, so both bits share one name and it appears once.
    add(kCheck | kList, "--check");
    add(kDeploy, "--deploy");
    add(kNewPlugin, "--new-plugin");
    add(kRun, "a run");
    return modes;
}

// What the taker is, for "... does not take it".
const char* TakerName(unsigned taker) {
    // Expects exactly one Taker bit; a combination falls to the default, as the started programs
    // do.
    switch (taker) {
        case kRun: return "a run of the Windows engine";
        case kConsole: return "a run of the console engine";
        case kCheck: return "the conformance check";
        case kList: return "the list of checks";
        case kDeploy: return "a deployment";
        case kNewPlugin: return "--new-plugin";
        case kPrepare: return "--prepare";
        default: return "this program";
    }
}

// Returns the reason a value is refused, or nullopt when it fits the row's kind.
std::optional<std::string> ValueProblem(const Option& option, const std::string& value) {
    const std::string name = option.name;
    const std::string shown = "'" + text::Escaped(value) + "'";
    switch (option.kind) {
        case Argument::None: return std::nullopt;
        case Argument::Whole: {
            uint32_t number = 0;
            if (ParseWhole(option, value, &number)) return std::nullopt;
            return name + " takes a whole number" + Unit(option) + " from " + RangeText(option) + ", not " + shown;
        }
        case Argument::Seconds: {
            char* end = nullptr;
            const double seconds = std::strtod(value.c_str(), &end);
            // The whole word must be consumed, so "5s" fails at the "s". The two comparisons also
            // turn away "nan" and "inf", which strtod accepts.
            if (!value.empty() && *end == '\0' && seconds > 0 && seconds <= option.most) return std::nullopt;
            return name + " takes a number of seconds " + RangeText(option) + ", not " + shown;
        }
        case Argument::Choice: {
            const std::string_view choices = option.choices;
            // Compares one choice per pass. For "full" in "quick|full|fuzz", the first bar at 5
            // gives "quick", then start 6 and bar 10 give "full". After the last choice start is
            // 16, past the size of 15, which ends the loop.
            for (size_t start = 0; start <= choices.size();) {
                const size_t bar = choices.find('|', start);
                const size_t end = bar == std::string_view::npos ? choices.size() : bar;
                if (choices.substr(start, end - start) == value) return std::nullopt;
                start = end + 1;
            }
            return name + " takes " + RangeText(option) + ", not " + shown;
        }
        case Argument::Text:
            if (!value.empty()) return std::nullopt;
            return name + " needs " + option.argument + ", not an empty word";
    }
    return std::nullopt;
}

// Searches from the back so that the latest occurrence counts. The pointer goes stale once the
// vector changes.
const Given* Last(const std::vector<Given>& given, std::string_view name) {
    for (auto it = given.rbegin(); it != given.rend(); ++it)
        if (name == it->option->name) return &*it;
    return nullptr;
}

}  // namespace

// The view need not end in a NUL, hence the copy. Without the search for one, a C string reader
// would see only the part before it.
bool ParseWhole(const Option& option, std::string_view text, uint32_t* value) {
    // The host model's reading of a whole number, on text that holds no NUL of its own.
    return text.find('\0') == std::string_view::npos &&
           host::ParseWholeNumber(std::string(text).c_str(), option.least, option.most, value);
}

// Writes table names, so "-j 4" comes out as "--jobs 4"; leftOut must hold table names too, not
// aliases.
std::vector<std::string> ParsedOptions::Arguments(std::initializer_list<std::string_view> leftOut) const {
    std::vector<std::string> arguments;
    for (const Given& one : given) {
        if (std::find(leftOut.begin(), leftOut.end(), one.option->name) != leftOut.end()) continue;
        arguments.push_back(one.option->name);
        if (one.option->kind != Argument::None) arguments.push_back(one.value);
    }
    return arguments;
}

bool ParsedOptions::Has(std::string_view name) const { return Last(given, name) != nullptr; }

// The pointer reaches into `given`, so a later Overlay onto this object can invalidate it.
const std::string* ParsedOptions::Value(std::string_view name) const {
    const Given* last = Last(given, name);
    return last == nullptr ? nullptr : &last->value;
}

std::vector<std::string> ParsedOptions::Values(std::string_view name) const {
    std::vector<std::string> values;
    for (const Given& one : given)
        if (name == one.option->name) values.push_back(one.value);
    return values;
}

uint32_t ParsedOptions::Whole(std::string_view name, uint32_t otherwise) const {
    const Given* last = Last(given, name);
    uint32_t value = otherwise;
    if (last != nullptr) ParseWhole(*last->option, last->value, &value);
    return value;
}

// The table's default of a number, for an option whose default is one.
double NumberByDefault(std::string_view name) {
    // Skips rows whose default is missing or begins with a word: "--timeout" yields 10, while
    // "--seed" with "a new one each time" matches no row and aborts.
    for (size_t i = 0; i < kOptionCount; ++i) {
        const Option& option = kOptions[i];
        if (name == option.name && option.byDefault != nullptr && *option.byDefault >= '0' && *option.byDefault <= '9')
            return std::strtod(option.byDefault, nullptr);
    }
    std::abort();  // A program asks for a default the table does not give as a number.
}

// The default is looked up even when the option was given, so the name must have a numeric default
// in either case.
uint32_t ParsedOptions::Whole(std::string_view name) const {
    return Whole(name, static_cast<uint32_t>(NumberByDefault(name)));
}

double ParsedOptions::Seconds(std::string_view name) const {
    const Given* last = Last(given, name);
    return last == nullptr ? NumberByDefault(name) : std::strtod(last->value.c_str(), nullptr);
}

// Does not clear `parsed`: options already there count towards "given twice". Read each source
// into a fresh object and join them with Overlay.
std::optional<std::string> ParseOptions(const std::vector<std::string>& arguments, unsigned taker,
                                        ParsedOptions& parsed, unsigned known) {
    std::optional<std::string> first;
    const auto problem = [&first](std::string reason) {
        if (!first) first = std::move(reason);
    };
    bool ended = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" and an empty word are operands, as is everything after "--".
        if (ended || argument.size() < 2 || argument[0] != '-') {
            parsed.operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            ended = true;
            continue;
        }
        // The whole word is looked up, so "--frames=5" is not split and counts as unknown.
        const Option* option = FindOption(argument, taker);
        if (option == nullptr) {
            // Gathers the takers of every row with this name. For "--profile" in a check with the
            // front end's modes known, kConsole remains and the reason points to --console; with
            // `known` 0 the option is simply unknown.
            unsigned takers = 0;
            for (size_t k = 0; k < kOptionCount; ++k) {
                const Option& row = kOptions[k];
                if (argument == row.name || (row.alias != nullptr && argument == row.alias)) takers |= row.takers;
            }
            if ((takers & known) != 0)
                problem(argument + " " + ModesOf(takers & known) + ": " + TakerName(taker) + " does not take it");
            else problem("unknown option " + text::Quoted(argument));
            continue;
        }
        Given given{option, ""};
        if (option->kind != Argument::None) {
            if (i + 1 >= arguments.size()) {
                problem(argument + " needs a value (" + Synopsis(*option) + ")");
                continue;
            }
            // The next word is the value whatever it looks like, so "--record --quiet" records to
            // a file named "--quiet". The increment keeps it from being read again as an option.
            given.value = arguments[++i];
            if (auto wrong = ValueProblem(*option, given.value)) problem(*wrong);
        }
        // Must come before the push, or the option would find itself. Comparing table names also
        // catches "-j 2 --jobs 3".
        if (!option->repeatable && Last(parsed.given, option->name) != nullptr)
            problem(std::string(option->name) + " is given twice: give it once");
        parsed.given.push_back(std::move(given));
    }
    return first;
}

void Overlay(ParsedOptions& earlier, const ParsedOptions& later) {
    for (const Given& one : later.given) {
        if (!one.option->repeatable) {
            // erase returns the next element, so the iterator advances only when nothing was
            // removed. Jobs 2 and skip A under jobs 4 and skip B become skip A, jobs 4, skip B.
            for (auto it = earlier.given.begin(); it != earlier.given.end();)
                it = std::string_view(it->option->name) == one.option->name ? earlier.given.erase(it) : it + 1;
        }
        earlier.given.push_back(one);
    }
    earlier.operands.insert(earlier.operands.end(), later.operands.begin(), later.operands.end());
}

}  // namespace varnel::options
