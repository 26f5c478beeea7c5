/*
 * Walks the results once, giving each FAIL and WARN a fresh stack read from its reason, then
 * putting symbol names into the reasons from runChecksAt on.
 */
#include "FindingSymbols.h"

#include "AddressText.h"

namespace varnel::check {

void NameFindings(std::vector<CheckResult>& results, size_t runChecksAt, const symbols::ModuleSymbols& symbols) {
    for (size_t i = 0; i < results.size(); ++i) {
        CheckResult& result = results[i];
        if (result.status == Status::Fail || result.status == Status::Warn) {
            result.stack.clear();
            for (const symbols::CodeAddress& address : symbols::CallStack(result.reason, symbols)) {
                StackFrame frame{address.rva, {}, {}, 0};
                if (address.symbol) {
                    frame.function = address.symbol->Name();
                    frame.file = address.symbol->file;
                    frame.line = address.symbol->line;
                }
                result.stack.push_back(std::move(frame));
            }
        }
        // Has to follow CallStack above, which reads the reason with its addresses as the check
        // wrote them; reasons before runChecksAt stay unchanged.
        if (i >= runChecksAt) result.reason = symbols::NameCodeAddresses(result.reason, symbols);
    }
}

}  // namespace varnel::check
