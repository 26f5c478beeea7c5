#include "ConsoleCheckCases.h"

#include <string>

#include "ChildProcesses.h"
#include "ExitStatus.h"

namespace varnel::console {

int RunCheckCases(const std::vector<const checktable::CheckDefinition*>& cases, const ConsoleRunOptions& options,
                  std::ostream& out) {
    out.flush();
    ChildProcesses children;
    for (const checktable::CheckDefinition* check : cases) {
        children.Start([check, &options] {
            std::string text;
            for (const std::string& line : RunCheckOnConsole(*check, options)) {
                text += std::string(check->id) + " " + line + "\n";
            }
            return text;
        });
    }
    std::vector<std::string> texts(cases.size());
    size_t number = 0;
    bool whole = false;
    std::string text;
    while (children.Wait(&number, &whole, &text)) {
        texts[number] =
            whole ? text
                  : std::string(cases[number]->id) + " FAIL: the console engine's process for this case " + text + "\n";
    }
    for (const std::string& lines : texts) out << lines;
    out << "END\n";
    out.flush();
    return host::kExitSuccess;
}

}  // namespace varnel::console
