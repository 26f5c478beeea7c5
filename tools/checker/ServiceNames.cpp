/*
 * Finds service names in a module's raw bytes, with no knowledge of the file's format, and
 * explains why a name is not one a host gives. FindServiceNames collects the candidates, and
 * UnknownServiceProblem compares a single name with the list from HostServiceNames.
 */
#include "ServiceNames.h"

#include "ImportPolicy.h"

#include "IVarnelHostConsole.h"
#include "IVarnelHostOs.h"

#include <algorithm>

namespace varnel::check {
namespace {

constexpr std::string_view kServicePrefix = "IVarnel";
constexpr size_t kLongestName = 128;  // a longer run of letters is no service name

bool IsIdentifierCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::vector<std::string> FindServiceNames(std::string_view bytes) {
    std::vector<std::string> names;
    // The search goes on one byte after each match, and a letter before the prefix does not rule a
    // match out: "MyIVarnelFoo" with its NUL yields "IVarnelFoo".
    for (size_t at = bytes.find(kServicePrefix); at != std::string_view::npos;
         at = bytes.find(kServicePrefix, at + 1)) {
        if (at > 0 && bytes[at - 1] >= '0' && bytes[at - 1] <= '9') continue;
        size_t end = at + kServicePrefix.size();
        while (end < bytes.size() && IsIdentifierCharacter(bytes[end])) ++end;
        // The end is tested first, as there is no byte to read there. The length counts the prefix
        // too.
        if (end >= bytes.size() || bytes[end] != '\0' || end - at > kLongestName) continue;
        const std::string name(bytes.substr(at, end - at));
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

const std::vector<std::string>& HostServiceNames() {
    static const std::vector<std::string> names = {kVarnelHostOsName, kVarnelHostConsoleName};
    return names;
}

std::optional<std::string> UnknownServiceProblem(const std::string& name) {
    for (const std::string& known : HostServiceNames()) {
        if (name == known) return std::nullopt;
        // A name equal but for its case gets its own message, which shows the right spelling.
        if (LowerCase(name) == LowerCase(known))
            return "\"" + name + "\", which no host gives (\"" + known + "\" differs only in case)";
    }
    std::string known;
    for (const std::string& each : HostServiceNames()) known += (known.empty() ? "\"" : ", \"") + each + "\"";
    return "\"" + name + "\", which no host gives (a host gives " + known + ")";
}

}  // namespace varnel::check
