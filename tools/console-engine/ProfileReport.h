// A run's profile (CallProfile.h) in the names of the plug-in's source: the instructions of each
// function, its own (self) and with the functions it called (total, each path of calls counting
// a function once however often it recurs), the line of its costliest block, and the paths of
// calls by function for the folded stacks and the flame graph. Names come from the module's
// symbols (ModuleSymbols.h): the function a block's address lies in, and for each call the
// function its call instruction lies in. Code outside the module is named by its address; with
// no debug information a function is the symbol table's, or the code after an export, and the
// profile's header says which.
#ifndef VARNEL_CONSOLE_ENGINE_PROFILE_REPORT_H
#define VARNEL_CONSOLE_ENGINE_PROFILE_REPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "CallProfile.h"
#include "FlameGraph.h"
#include "ModuleSymbols.h"

namespace varnel::console {

struct FunctionCost {
    std::string function;
    std::string place;  // "src/Plugin.c:42", the file and line of its costliest block; or empty
    uint64_t self = 0;
    uint64_t total = 0;
};

class ProfileReport {
public:
    static constexpr size_t kShownFunctions = 10;

    ProfileReport(const std::vector<ProfileSample>& samples, uint32_t imageBase, uint32_t imageSize,
                  const symbols::ModuleSymbols& symbols);

    uint64_t Instructions() const { return instructions_; }
    // Every function that ran, the costliest by its own instructions first (then by name).
    const std::vector<FunctionCost>& Functions() const { return functions_; }
    // The paths of calls by function, in name order, each once.
    const std::vector<FoldedStack>& Stacks() const { return stacks_; }

    // The flat profile `--profile` shows: a header, then the costliest functions.
    std::vector<std::string> Lines() const;
    // "Shade (src/Plugin.c:42): 65.8% of the plug-in's instructions, 80.1% with its calls", for
    // the `frames` check; empty when nothing ran.
    std::string Costliest() const;
    // The folded stacks, one line each (FoldedLine).
    std::string Folded() const;

private:
    uint64_t instructions_ = 0;
    std::vector<FunctionCost> functions_;
    std::vector<FoldedStack> stacks_;
    std::string names_;  // where the names come from, for the header
};

}  // namespace varnel::console

#endif  // VARNEL_CONSOLE_ENGINE_PROFILE_REPORT_H
