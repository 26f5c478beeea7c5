#include "CheckList.h"

#include "Report.h"

#include "CheckTable.h"

#include <string>

namespace varnel::check {
namespace {

const char* KindName(checktable::CheckKind kind) { return kind == checktable::CheckKind::File ? "file" : "run"; }

}  // namespace

void WriteCheckList(std::ostream& out) {
    for (const checktable::CheckDefinition& check : checktable::kChecks)
        out << check.id << '\t' << KindName(check.kind) << '\t' << checktable::LevelName(check.level) << '\t'
            << check.description << '\t' << check.guardsAgainst << '\n';
}

void WriteCheckListJson(std::ostream& out) {
    out << "{\"schema\": " << kListSchema << ", \"checks\": [";
    bool first = true;
    for (const checktable::CheckDefinition& check : checktable::kChecks) {
        out << (first ? "\n" : ",\n") << "  {\"id\": " << JsonString(std::string(check.id))
            << ", \"kind\": " << JsonString(KindName(check.kind))
            << ", \"level\": " << JsonString(std::string(checktable::LevelName(check.level)))
            << ", \"description\": " << JsonString(std::string(check.description))
            << ", \"guardsAgainst\": " << JsonString(std::string(check.guardsAgainst))
            << ", \"plan\": " << JsonString(std::string(check.plan))
            << ", \"figures\": " << (check.figures ? "true" : "false")
            << ", \"needsFactory\": " << (check.needsFactory ? "true" : "false")
            << ", \"windowsOnly\": " << JsonString(std::string(check.windowsOnly)) << "}";
        first = false;
    }
    out << "\n]}\n";
}

}  // namespace varnel::check
