// varnel-options: the one table of options as tab-separated lines, one per row: name, alias (or
// "-"), usage synopsis, bounds in words (or "-"), default (or "-"), the front end's modes that
// take it (run, console, check, list, deploy, new-plugin, prepare; "-" for none). The test that
// holds the reference pages' option tables to the table reads them.
#include <cstdio>
#include <string>

#include "OptionTable.h"

int main() {
    using namespace varnel::options;
    const std::pair<unsigned, const char*> modes[] = {
        {kRun, "run"},       {kConsole, "console"},      {kCheck, "check"},    {kList, "list"},
        {kDeploy, "deploy"}, {kNewPlugin, "new-plugin"}, {kPrepare, "prepare"}};
    for (size_t i = 0; i < kOptionCount; ++i) {
        const Option& option = kOptions[i];
        std::string takers;
        for (const auto& [bit, word] : modes)
            if ((option.takers & bit) != 0) takers += (takers.empty() ? "" : ",") + std::string(word);
        const std::string range = RangeText(option);
        std::printf("%s\t%s\t%s\t%s\t%s\t%s\n", option.name, option.alias ? option.alias : "-",
                    Synopsis(option).c_str(), range.empty() ? "-" : range.c_str(),
                    option.byDefault ? option.byDefault : "-", takers.empty() ? "-" : takers.c_str());
    }
    return 0;
}
