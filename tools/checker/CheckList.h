// The check table (tools/check-table/CheckTable.h) as varnel-check --list prints it: one line per
// check, or one JSON document.
#ifndef VARNEL_CHECKER_CHECK_LIST_H
#define VARNEL_CHECKER_CHECK_LIST_H

#include <ostream>

namespace varnel::check {

// "<id>\t<file|run>\t<quick|full>\t<description>\t<what it guards against>" per check, in the
// table's order.
void WriteCheckList(std::ostream& out);

// The version of the list document's form; its JSON Schema is
// share/varnel/schemas/check-list-<N>.schema.json.
constexpr int kListSchema = 1;

// {"schema": 1, "checks": [{"id", "kind", "level", "description", "guardsAgainst", "plan", "figures",
//  "needsFactory", "windowsOnly"}]}
void WriteCheckListJson(std::ostream& out);

}  // namespace varnel::check

#endif  // VARNEL_CHECKER_CHECK_LIST_H
