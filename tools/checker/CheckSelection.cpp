/*
 * Reads the values of --only, --skip and --level into a CheckSelection and then decides, check by
 * check, whether a run makes it. The parsing functions return an error text, or nothing on
 * success, and may have changed the selection before an error, so a caller must not go on with it
 * then. SelectionProblem belongs after the last option is read, since it compares options with
 * each other, and WhyNotSelected comes after that. Both expect ids that ParseCheckIds has already
 * matched against the check table.
 */
#include "CheckSelection.h"

#include "Text.h"

#include <algorithm>

namespace varnel::check {
namespace {

bool Holds(const std::vector<std::string>& ids, std::string_view id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

constexpr checktable::CheckLevel kLevels[] = {checktable::CheckLevel::Quick, checktable::CheckLevel::Full,
                                              checktable::CheckLevel::Fuzz};

}  // namespace

std::string AllCheckIds() {
    std::string ids;
    for (const checktable::CheckDefinition& check : checktable::kChecks)
        ids += (ids.empty() ? "" : ", ") + std::string(check.id);
    return ids;
}

std::optional<std::string> ParseCheckIds(const std::string& option, const std::string& text,
                                         std::vector<std::string>& ids) {
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        // For "cpu,tls" the first pass takes the three characters before the comma and the second
        // starts at 4 and takes the rest. An empty value or a trailing comma yields an empty id,
        // which has its own wording below.
        const std::string id = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (checktable::FindCheck(id) == nullptr)
            return option + " names " +
                   (id.empty() ? std::string("an empty id") : "an unknown check '" + Escaped(id) + "'") +
                   "; the checks are " + AllCheckIds();
        // The vector keeps what earlier calls stored, so a repeat is caught across options as well
        // as within one: --skip cpu followed by --skip tls,cpu fails here.
        if (Holds(ids, id)) return option + " names '" + id + "' twice";
        ids.push_back(id);
        if (comma == std::string::npos) return std::nullopt;
        start = comma + 1;
    }
}

std::optional<std::string> ParseSkip(const std::string& text, CheckSelection& selection) {
    // Only the first equals sign splits, so the reason may hold further ones.
    const size_t equals = text.find('=');
    if (equals == std::string::npos) return ParseCheckIds("--skip", text, selection.skip);
    const std::string id = text.substr(0, equals);
    if (auto problem = ParseCheckIds("--skip", id, selection.skip)) return problem;
    const std::string reason = Escaped(text.substr(equals + 1));
    if (reason.empty()) return "--skip " + id + "= gives no reason; give one, or name the id alone";
    selection.skipReasons.emplace_back(id, reason);
    return std::nullopt;
}

std::optional<std::string> ParseCheckLevel(const std::string& text, checktable::CheckLevel& level) {
    std::string names;
    for (checktable::CheckLevel candidate : kLevels) {
        if (text == checktable::LevelName(candidate)) {
            level = candidate;
            return std::nullopt;
        }
        names += (names.empty() ? "" : ", ") + std::string(checktable::LevelName(candidate));
    }
    return "--level takes one of " + names + ", not '" + Escaped(text) + "'";
}

std::optional<std::string> SelectionProblem(const CheckSelection& selection) {
    for (const std::string& id : selection.only)
        if (Holds(selection.skip, id)) return "--only and --skip both name '" + id + "'";
    if (!selection.only.empty() && selection.levelGiven)
        return "--only picks its checks whatever their level; give --level or --only";
    return std::nullopt;
}

std::optional<std::string> WhyNotSelected(const CheckSelection& selection, const checktable::CheckDefinition& check) {
    if (Holds(selection.skip, check.id)) {
        for (const auto& [id, reason] : selection.skipReasons)
            if (id == check.id) return std::string(kSkippedBySkip) + ": " + reason;
        return std::string(kSkippedBySkip);
    }
    if (!selection.only.empty()) {
        if (Holds(selection.only, check.id)) return std::nullopt;
        return "not named by --only";
    }
    // Relies on the order of the CheckLevel enumerators: a Full check is left out at level Quick,
    // while one exactly at the chosen level is made.
    if (check.level > selection.level)
        return "a check of level " + std::string(checktable::LevelName(check.level)) + ", above the level " +
               std::string(checktable::LevelName(selection.level)) + " chosen";
    return std::nullopt;
}

}  // namespace varnel::check
