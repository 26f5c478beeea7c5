// Which checks of the check table a run of varnel-check makes: `--level`, `--only` and `--skip`.
//
// Read by varnel-check's command line; a check that is not selected is reported as SKIP with the
// reason given here. Pure.
#ifndef VARNEL_CHECKER_CHECK_SELECTION_H
#define VARNEL_CHECKER_CHECK_SELECTION_H

#include "CheckTable.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnel::check {

struct CheckSelection {
    checktable::CheckLevel level = checktable::CheckLevel::Full;
    bool levelGiven = false;
    std::vector<std::string> only;  // --only: exactly these checks, whatever their level
    std::vector<std::string> skip;  // --skip: never these
    // --skip ID=REASON: why, for the reports; (id, reason) pairs.
    std::vector<std::pair<std::string, std::string>> skipReasons;
};

// Reads one --skip value into the selection: "ID[,ID...]", or "ID=REASON" (the reason may hold
// commas); an error as ParseCheckIds gives.
std::optional<std::string> ParseSkip(const std::string& text, CheckSelection& selection);

// The start of the reason of a check skipped by --skip, which reports may look for.
inline constexpr std::string_view kSkippedBySkip = "skipped by --skip";

// Reads "ID[,ID...]", the value of `option`, into `ids`; an error naming an unknown or repeated
// id (and listing the ids) when there is one.
std::optional<std::string> ParseCheckIds(const std::string& option, const std::string& text,
                                         std::vector<std::string>& ids);

// Reads a level's name ("quick", "full"); an error naming the levels otherwise.
std::optional<std::string> ParseCheckLevel(const std::string& text, checktable::CheckLevel& level);

// A selection that contradicts itself (an id both in --only and in --skip), in words.
std::optional<std::string> SelectionProblem(const CheckSelection& selection);

// Why the check is not made, for its SKIP line, or nothing when it is.
std::optional<std::string> WhyNotSelected(const CheckSelection& selection, const checktable::CheckDefinition& check);

// Every id of the table, comma-separated, for messages.
std::string AllCheckIds();

}  // namespace varnel::check

#endif  // VARNEL_CHECKER_CHECK_SELECTION_H
