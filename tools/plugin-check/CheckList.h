// The check table (tools/check-table/CheckTable.h) as varnel-check --list prints it: one line per
// check, or one JSON document.
#ifndef VARNEL_PLUGIN_CHECK_CHECK_LIST_H
#define VARNEL_PLUGIN_CHECK_CHECK_LIST_H

#include <ostream>

namespace varnel::check {

// "<id>\t<file|run>\t<quick|full>\t<description>\t<what it guards against>" per check, in the
// table's order.
void WriteCheckList(std::ostream& out);

// {"checks": [{"id", "kind", "level", "description", "guardsAgainst", "plan", "figures",
//  "needsFactory"}]}
void WriteCheckListJson(std::ostream& out);

}  // namespace varnel::check

#endif  // VARNEL_PLUGIN_CHECK_CHECK_LIST_H
