// Runs a piece of work in a child process of its own and gives back the text it produced, so
// that a library that crashes or loops on a damaged file (LLVM's PDB and DWARF readers trust much
// of what they read) costs a symbol, never the tool that asked for it.
#ifndef VARNEL_SYMBOLS_ISOLATED_CALL_H
#define VARNEL_SYMBOLS_ISOLATED_CALL_H

#include <functional>
#include <optional>
#include <string>

namespace varnel::symbols {

// The longest one isolated call may take before it counts as failed and its process is killed.
constexpr int kIsolatedCallSeconds = 10;

// work's text, or nothing when its process crashed, did not end within kIsolatedCallSeconds or
// could not be started.
std::optional<std::string> RunIsolated(const std::function<std::string()>& work);

}  // namespace varnel::symbols

#endif  // VARNEL_SYMBOLS_ISOLATED_CALL_H
