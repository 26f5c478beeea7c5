/*
 * Turns options kept outside the command line into command-line arguments, and reads the failed
 * checks out of an earlier JSON report. ConfigurationArguments and EnvironmentArguments append an
 * option and, unless it is a flag, its value as a separate argument. They use the table of options
 * only to tell flags apart, so an unknown name is passed on for the parser of the arguments to
 * judge. Both refuse options reserved for the command line. An error may leave arguments from
 * earlier lines or variables already appended.
 */
#include "Configuration.h"

#include "Text.h"

#include "CheckTable.h"
#include "OptionTable.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>
#include <sstream>

namespace varnel::check {
namespace {

// The options a file or a variable may not give: the varnel-host front end's own, those that choose
// another mode, and the file itself.
constexpr std::string_view kCommandLineOnly[] = {"--runner", "--simulator", "--system-dlls", "--console", "--name",
                                                 "--usage",  "--not-run",   "--list",        "--config",  "--version",
                                                 "--"};
constexpr std::string_view kVariablePrefix = "VARNEL_CHECK_";
constexpr std::string_view kScriptVariable = "VARNEL_CHECK_PROGRAM";

// The options that take no value (the table of options says which), which a variable gives as 1
// (or leaves out as 0).
bool IsFlag(std::string_view option) {
    const options::Option* row = options::FindOption(option, options::kChecker);
    return row != nullptr && row->kind == options::Argument::None;
}

bool CommandLineOnly(std::string_view option) {
    return std::find(std::begin(kCommandLineOnly), std::end(kCommandLineOnly), option) != std::end(kCommandLineOnly);
}

std::string Trimmed(const std::string& text) {
    // The carriage return is in the set so that a file with Windows line ends also reads correctly
    // where they are not translated: "--fuzz\r" becomes "--fuzz".
    const size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos) return {};
    return text.substr(start, text.find_last_not_of(" \t\r") - start + 1);
}

}  // namespace

std::optional<std::string> ConfigurationArguments(const std::string& path, std::vector<std::string>& arguments) {
    std::ifstream file(path);
    if (!file) return "cannot read the configuration file " + path;
    std::string line;
    // Blank and comment lines are counted too, so the number in a message is the one an editor
    // shows.
    for (unsigned number = 1; std::getline(file, line); ++number) {
        line = Trimmed(line);
        if (line.empty() || line[0] == '#') continue;
        // "--skip frames=slow on this runner" splits at its first space into --skip and
        // "frames=slow on this runner". Without a space the whole line is the option.
        const size_t space = line.find_first_of(" \t");
        const std::string option = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : Trimmed(line.substr(space));
        const std::string where = path + " line " + std::to_string(number) + ": ";
        if (option.size() < 3 || option.compare(0, 2, "--") != 0)
            return where + "each line is one option, as on the command line (\"--timeout 20\"), not '" + Escaped(line) +
                   "'";
        if (CommandLineOnly(option)) return where + option + " belongs on the command line";
        arguments.push_back(option);
        if (IsFlag(option)) {
            if (!value.empty()) return where + option + " takes no value";
        } else {
            if (value.empty()) return where + option + " needs a value";
            arguments.push_back(value);
        }
    }
    if (file.bad()) return "cannot read the configuration file " + path;
    return std::nullopt;
}

std::optional<std::string> EnvironmentArguments(char** environment, std::vector<std::string>& arguments) {
    std::vector<std::pair<std::string, std::string>> variables;
    for (char** variable = environment; *variable != nullptr; ++variable) {
        const std::string text = *variable;
        const size_t equals = text.find('=');
        const std::string name = text.substr(0, equals);
        if (name.compare(0, kVariablePrefix.size(), kVariablePrefix) != 0 || name == kScriptVariable) continue;
        variables.emplace_back(name, equals == std::string::npos ? "" : text.substr(equals + 1));
    }
    // The environment has no fixed order, so sorting makes the arguments, and the error met first,
    // the same from run to run.
    std::sort(variables.begin(), variables.end());
    for (const auto& [name, value] : variables) {
        std::string option = "--";
        // VARNEL_CHECK_RERUN_FAILED becomes --rerun-failed; the bare prefix leaves just "--",
        // which is refused below.
        for (const char c : name.substr(kVariablePrefix.size()))
            option += c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (CommandLineOnly(option) || option == "--")
            return "the variable " + name + " names no option a variable may give";
        if (IsFlag(option)) {
            // A flag given as 0, false or nothing adds no argument, so it cannot cancel the same
            // flag given elsewhere.
            if (value == "1" || value == "true") arguments.push_back(option);
            else if (!value.empty() && value != "0" && value != "false")
                return "the variable " + name + " is a flag: 1 or 0, not '" + Escaped(value) + "'";
        } else if (!value.empty()) {
            // An empty value counts as an unset variable, whereas an option without its value in a
            // configuration file is an error.
            arguments.push_back(option);
            arguments.push_back(value);
        }
    }
    return std::nullopt;
}

std::optional<std::string> FailedChecksOf(const std::string& path, std::vector<std::string>& ids) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return "cannot read the report " + path;
    std::ostringstream text;
    text << file.rdbuf();
    const std::string document = text.str();
    // The reports this checker writes, one check an entry: {"id": "<id>", "status": "<STATUS>", ...
    static const std::regex kSchema(R"re(^\{\s*"schema": [0-9]+,)re");
    if (!std::regex_search(document, kSchema)) return path + " is no JSON report of varnel-check";
    // Matches the report's spacing exactly, with the status straight after the id, so a change to
    // how reports are written has to be made here as well.
    static const std::regex kEntry(R"re(\{"id": "([a-z0-9-]+)", "status": "FAIL")re");
    std::vector<std::string> failed;
    for (auto match = std::sregex_iterator(document.begin(), document.end(), kEntry); match != std::sregex_iterator();
         ++match)
        failed.push_back((*match)[1]);
    // Going through the table gives its order, drops repeats from several plug-ins and leaves out
    // ids the table does not have. The vector should be empty on entry, because the test below
    // looks at all of it.
    for (const checktable::CheckDefinition& check : checktable::kChecks)
        if (std::find(failed.begin(), failed.end(), check.id) != failed.end()) ids.emplace_back(check.id);
    if (ids.empty())
        return path + " has no failed check to run again" +
               (document.find("\"status\": \"incomplete\"") != std::string::npos ? " (its run did not finish)" : "");
    return std::nullopt;
}

}  // namespace varnel::check
