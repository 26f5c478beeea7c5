// The console engine's child processes: a text comes back only from a child that ended well; one
// that died or failed is told apart, never taken for a whole answer.
#include <gtest/gtest.h>

#include <signal.h>

#include <map>
#include <stdexcept>
#include <string>

#include "ChildProcesses.h"
#include "ExitStatus.h"

namespace varnel::console {
namespace {

TEST(ChildProcesses, HandsBackEachChildsTextOnlyWhenItEndedWell) {
    ChildProcesses children;
    const std::map<size_t, std::pair<bool, std::string>> expected = {
        {children.Start([] { return std::string(100000, 'x'); }), {true, std::string(100000, 'x')}},
        {children.Start([]() -> std::string {
             ::raise(SIGKILL);
             return "never";
         }),
         {false, "was killed by signal 9"}},
        {children.Start([]() -> std::string { throw std::runtime_error("a fault of the engine's own"); }),
         {false, "ended with status " + std::to_string(host::kExitSimulatorFailed)}},
        {children.Start([] { return std::string(); }), {true, ""}},
    };
    std::map<size_t, std::pair<bool, std::string>> seen;
    size_t number = 0;
    bool whole = false;
    std::string text;
    while (children.Wait(&number, &whole, &text)) {
        EXPECT_EQ(seen.count(number), 0u) << "child " << number << " reported twice";
        seen[number] = {whole, text};
    }
    EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace varnel::console
