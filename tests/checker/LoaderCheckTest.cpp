// The check as the Windows loader would make it, on the fixture DLLs and on copies cut short: each
// refusal has the simulator's status and message; a module Windows loads passes. Also the module
// description that the report and the module-table tests read.

#include "LoaderCheck.h"
#include "ModuleDescription.h"
#include "PeModule.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

using namespace varnel::check;
using namespace varnel::pe;

std::string Fixture(const std::string& name) { return std::string(VARNEL_TEST_FIXTURES) + "/" + name; }

// A copy of the first `bytes` bytes of good.dll.
std::string CutCopy(const std::string& name, size_t bytes) {
    std::ifstream in(Fixture("good.dll"), std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(Fixture(name), std::ios::binary) << data.substr(0, bytes);
    return Fixture(name);
}

struct LoaderCase {
    std::string path;
    int status;
    const char* reason;  // the whole reason, or its start when it ends in "..."
};

TEST(LoaderCheck, RefusesAsTheWindowsLoaderWithTheSimulatorsStatusAndMessage) {
    const std::string refused = "the Windows loader would refuse the module: ";
    const LoaderCase cases[] = {
        {Fixture("good.dll"), 0, ""},
        {Fixture("none.dll"), kExitCannotOpen, "no such file (Windows error 2)"},
        {Fixture("no-folder/none.dll"), kExitCannotOpen, "no such file (Windows error 3)"},
        {Fixture("system32"), kExitCannotOpen, "cannot be read (Windows error 5)"},
        {std::string(VARNEL_TEST_FAKE_SIMULATOR), kExitNotA32BitDll, "not a Windows module"},
        {Fixture("x64.dll"), kExitNotA32BitDll, "not a 32-bit x86 module"},
        {CutCopy("cut-headers.dll", 200), kExitLoadFailed,
         "the Windows loader would refuse the module: its headers are cut short or damaged"},
        {CutCopy("cut-at-sections.dll", 1024), kExitLoadFailed,
         "the Windows loader would refuse the module: its section \".text\" lies past the end of the file..."},
        {Fixture("section-past-end.dll"), kExitLoadFailed,
         "the Windows loader would refuse the module: its section \".reloc\" lies past the end of the file (data at "
         "0x800, 4096 bytes; the file has 2560 bytes)"},
        {Fixture("runtime-import.dll"), kExitLoadFailed,
         "the Windows loader would refuse the module: the DLL it imports, \"vcruntime140.dll\", is missing (Windows "
         "error 126)"},
        {Fixture("foreign-imports.dll"), kExitLoadFailed,
         "the Windows loader would refuse the module: \"KERNEL32.dll\" has no function \"GetTickCount\", which the "
         "module imports (Windows error 127)"},
    };
    SystemDlls systemDlls(Fixture("system32"));
    for (const LoaderCase& c : cases) {
        SCOPED_TRACE(c.path);
        const LoaderVerdict verdict = CheckAsWindowsLoader(c.path, systemDlls);
        EXPECT_EQ(verdict.status, c.status) << verdict.reason;
        const std::string reason = c.reason;
        if (reason.size() > 3 && reason.compare(reason.size() - 3, 3, "...") == 0)
            EXPECT_EQ(verdict.reason.find(reason.substr(0, reason.size() - 3)), 0u) << verdict.reason;
        else EXPECT_EQ(verdict.reason, reason);
    }
}

TEST(LoaderCheck, TheMessageQuotesThePathAsTheSimulatorDoes) {
    EXPECT_EQ(RefusalMessage("dir/a \"b\"\tgr\xC3\xBCn\x01.dll", {kExitNotA32BitDll, "not a Windows module"}),
              "\"dir/a \\\"b\\\"\\tgr\xC3\xBCn\\x01.dll\": not a Windows module");
}

TEST(ModuleDescription, GivesTheHeadersAndTablesOneFactPerLine) {
    const PeModule module = OpenPeModule(Fixture("foreign-imports.dll"));
    ASSERT_EQ(module.kind, PeKind::Pe32I386) << module.problem;
    std::ostringstream text;
    WriteDescription(text, "foreign-imports.dll", *module.coff);
    const std::string description = "\n" + text.str();
    for (const char* line :
         {"file foreign-imports.dll", "machine i386", "format PE32", "dll yes", "dynamic-base yes", "nx-compatible yes",
          "relocations-stripped no", "base-relocations yes", "export 1 LoaderPluginFactory",
          "import KERNEL32.dll GetTickCount", "import user32.dll MessageBeep"})
        EXPECT_NE(description.find("\n" + std::string(line) + "\n"), std::string::npos) << line << " in" << description;
    EXPECT_NE(description.find("\nsection .text 0x"), std::string::npos) << description;
    EXPECT_NE(description.find("\nsize " + std::to_string(module.coff->getData().size()) + "\n"), std::string::npos);
}

}  // namespace
