// The module's symbols in varnel-check's results: the run checks' reasons name the code behind
// each address, and every finding gets the call stack its reason names, from the same lookup
// (tools/symbols/AddressText.h), so that a report's stack and its text never disagree.
#ifndef VARNEL_CHECKER_FINDING_SYMBOLS_H
#define VARNEL_CHECKER_FINDING_SYMBOLS_H

#include "CheckResult.h"
#include "ModuleSymbols.h"

#include <vector>

namespace varnel::check {

// Both engines name code addresses by RVA alone: the reasons of the results from runChecksAt on
// are rewritten with their symbols. Each FAIL and WARN, a file check's too, gets its stack.
void NameFindings(std::vector<CheckResult>& results, size_t runChecksAt, const symbols::ModuleSymbols& symbols);

}  // namespace varnel::check

#endif  // VARNEL_CHECKER_FINDING_SYMBOLS_H
