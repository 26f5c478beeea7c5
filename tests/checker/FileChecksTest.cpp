// Every file check on the purpose-built fixture DLLs: each faulty one fails (or warns) its own
// check with a reason that names the cause, and the unrelated checks pass.

#include "FileChecks.h"

#include "CheckTable.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <vector>
#include <string>

namespace {

using namespace varnel::check;
using namespace varnel::pe;

struct FixtureCase {
    const char* file;
    const char* check;  // the one check that does not pass; nullptr: all pass
    Status status;
    const char* reasonPart;  // that its reason contains
};

const FixtureCase kFixtures[] = {
    {"good.dll", nullptr, Status::Pass, ""},
    {"sse.dll", nullptr, Status::Pass, ""},
    {"sse2.dll", "cpu", Status::Fail, "paddq xmm0, xmm1 (SSE2)"},
    // Reached only by following the code from the export.
    {"hidden-sse2.dll", "cpu", Status::Fail,
     "1 instruction the console's CPU lacks and 0 undecodable bytes: RVA 0x1001 pxor xmm0, xmm0 (SSE2)"},
    {"runtime-import.dll", "imports", Status::Fail, "vcruntime140.dll (memchr), a compiler's runtime"},
    {"no-ordinal.dll", "factory-export", Status::Fail, "no export with ordinal 1"},
    {"writable-code.dll", "nx-compatible", Status::Fail, "section .text is both writable and executable"},
    {"fixed.dll", "relocatable", Status::Fail, "DYNAMIC_BASE is not set"},
    {"tls-callback.dll", "tls", Status::Warn, "1 TLS callback (VA 0x"},
    {"service-typo.dll", "services", Status::Warn,
     "looks up \"IVarnelHostOS\", which no host gives (\"IVarnelHostOs\" differs only in case)"},
    {"overlapping-sections.dll", "sections", Status::Fail, "sections .text and .rdata overlap in the file"},
    {"section-past-end.dll", "sections", Status::Fail,
     "section .reloc's data (file offsets 0x800-0x1800) runs past the end of the file (0xA00)"},
    {"foreign-imports.dll", "imports", Status::Fail,
     "imports GetTickCount from KERNEL32.dll, which KERNEL32.dll does not export; imports user32.dll: "
     "user32.dll is not among the system DLLs; imports user32.dll, a DLL other than kernel32.dll"},
    // Damaged tables, each named by the check that reads it.
    {"import-lookup-outside.dll", "imports", Status::Fail,
     "its import lookup table for \"KERNEL32.dll\" (RVA 0xF00000) lies outside the file"},
    {"import-name-outside.dll", "imports", Status::Fail,
     "its import directory's DLL name at RVA 0xF00000 (entry 0) lies outside the file"},
    {"tls-list-outside.dll", "tls", Status::Fail, "the TLS callback list at VA 0x7FFF0000 lies outside the image"},
    {"hundred-tls-callbacks.dll", "tls", Status::Warn, "100 TLS callbacks (VA 0x"},
    {"section-outside-image.dll", "sections", Status::Fail,
     "section .reloc (RVA 0x3000, 12 bytes) lies outside the image (SizeOfImage 0x3000)"},
    {"section-past-image.dll", "sections", Status::Fail,
     "section .reloc (RVA 0x3000, 12 bytes) ends past the end of the image (SizeOfImage 0x3008)"},
    {"huge-image.dll", "sections", Status::Warn,
     "its image of 73400320 bytes (SizeOfImage) is larger than a console's 64 MiB of memory"},
    // The Windows loader finds names by binary search: out of order, it misses the factory.
    {"names-out-of-order.dll", "factory-export", Status::Fail,
     "its export name table is out of order (\"LoaderPluginFactory\" comes before \"AFactoryAlias\")"},
    {"three-exports.dll", nullptr, Status::Pass, ""},
    {"api-set-import.dll", "imports", Status::Fail,
     "imports api-ms-win-core-heap-l1-1-0.dll (GetProcessHeap, HeapAlloc), a compiler's runtime or toolchain DLL"},
};

// Damaged tables that more than one check reads: each of those fails naming the table.
const FixtureCase kDamagedTables[] = {
    {"export-count-garbage.dll", "factory-export", Status::Fail,
     "its export table's address table has 2147483632 entries, more than the 65536 ordinals a module has"},
    {"export-count-garbage.dll", "cpu", Status::Fail,
     "not every entry point could be read, so not all of the code was followed: its export table's address table"},
    {"export-name-outside.dll", "factory-export", Status::Fail,
     "its export table's name pointer 0xF00000 (name 0) lies outside the file"},
    {"damaged-relocations.dll", "relocatable", Status::Fail,
     "its base relocation block for RVA 0x0 claims 2616393643 bytes, past the end of the table"},
    {"damaged-relocations.dll", "cpu", Status::Fail, "its base relocation block for RVA 0x0 claims"},
};

std::string Fixture(const std::string& name) { return std::string(VARNEL_TEST_FIXTURES) + "/" + name; }

FileCheckResults Check(const std::string& file) {
    const PeModule module = OpenPeModule(Fixture(file));
    EXPECT_NE(module.kind, PeKind::Unreadable) << module.problem;
    SystemDlls systemDlls(Fixture("system32"));
    return RunFileChecks(module, systemDlls);
}

// The file checks' ids, in the table's order.
std::vector<std::string> FileCheckIds() {
    std::vector<std::string> ids;
    for (const varnel::checktable::CheckDefinition& check : varnel::checktable::kChecks)
        if (check.kind == varnel::checktable::CheckKind::File) ids.emplace_back(check.id);
    return ids;
}

// Files that are PE32 i386 DLLs by their headers but that LLVM's Object library refuses: the check
// that exists for the damage names it, as does the check of a table whose directory leads out of
// the image or the file; the ones that cannot read the file say so, and none runs.
TEST(FileChecks, JudgesADamagedDllByTheCheckForItsDamage) {
    const struct {
        const char* file;
        const char* check;
        const char* reasonPart;
        const char* tableCheck;  // the check of the table the damage cuts off, or nullptr
        const char* tableReason;
    } kDamaged[] = {
        {"sections-at-one-address.dll", "sections", "sections .text and .reloc overlap in the image", "relocatable",
         "the base relocation table (RVA 0x3000, 0xC bytes) lies outside the file's data"},
        {"imports-outside-the-image.dll", "imports",
         "the import directory (RVA 0x100000, 0x28 bytes) lies outside the image (SizeOfImage 0x4000)", nullptr, ""},
    };
    for (const auto& c : kDamaged) {
        SCOPED_TRACE(c.file);
        const FileCheckResults checks = Check(c.file);
        for (const CheckResult& result : checks.results) {
            if (result.id == "module-format") {
                EXPECT_EQ(result.status, Status::Pass) << result.reason;
            } else if (result.id == c.check) {
                EXPECT_EQ(result.status, Status::Fail);
                EXPECT_NE(result.reason.find(c.reasonPart), std::string::npos) << result.reason;
            } else if (c.tableCheck != nullptr && result.id == c.tableCheck) {
                EXPECT_EQ(result.status, Status::Fail);
                EXPECT_EQ(result.reason, c.tableReason);
            } else if (result.status != Status::Pass) {
                EXPECT_NE(result.reason.find("not checked: LLVM's Object library cannot read the module"),
                          std::string::npos)
                    << result.id << ": " << result.reason;
            }
        }
        EXPECT_NE(checks.cannotRun.find("the module is damaged"), std::string::npos) << checks.cannotRun;
    }
}

TEST(FileChecks, EveryFileCheckOfTheTableHasItsCodeAndNoOtherHas) { EXPECT_TRUE(HasCodeForEveryFileCheck()); }

TEST(FileChecks, EachFixtureFailsItsOwnCheckOnly) {
    for (const FixtureCase& c : kFixtures) {
        SCOPED_TRACE(c.file);
        const FileCheckResults checks = Check(c.file);
        const std::vector<std::string> ids = FileCheckIds();
        ASSERT_EQ(checks.results.size(), ids.size());
        for (size_t i = 0; i < ids.size(); ++i) {
            const CheckResult& result = checks.results[i];
            EXPECT_EQ(result.id, ids[i]);
            if (c.check != nullptr && result.id == c.check) {
                EXPECT_EQ(result.status, c.status);
                EXPECT_NE(result.reason.find(c.reasonPart), std::string::npos) << result.reason;
            } else {
                EXPECT_EQ(result.status, Status::Pass) << result.id << ": " << result.reason;
            }
        }
        const bool bindable = c.check == nullptr || std::string(c.check) != "factory-export";
        EXPECT_EQ(checks.cannotRun.empty(), bindable) << checks.cannotRun;
    }
}

TEST(FileChecks, EachCheckThatReadsADamagedTableNamesIt) {
    for (const FixtureCase& c : kDamagedTables) {
        SCOPED_TRACE(std::string(c.file) + " " + c.check);
        const FileCheckResults checks = Check(c.file);
        const auto result = std::find_if(checks.results.begin(), checks.results.end(),
                                         [&c](const CheckResult& r) { return r.id == c.check; });
        ASSERT_NE(result, checks.results.end());
        EXPECT_EQ(result->status, c.status);
        EXPECT_NE(result->reason.find(c.reasonPart), std::string::npos) << result->reason;
    }
}

TEST(FileChecks, ANonPeFileFailsEveryCheckAndCannotRun) {
    const PeModule module = OpenPeModule(std::string(VARNEL_TEST_FAKE_SIMULATOR));
    ASSERT_EQ(module.kind, PeKind::NotPe);
    SystemDlls systemDlls(Fixture("system32"));
    const FileCheckResults checks = RunFileChecks(module, systemDlls);
    for (const CheckResult& result : checks.results) EXPECT_EQ(result.status, Status::Fail) << result.id;
    EXPECT_NE(checks.results[0].reason.find("not a PE file"), std::string::npos);
    EXPECT_EQ(checks.cannotRun, "the module is no PE32 DLL for i386");
}

TEST(FileChecks, A64BitModuleIsNoPe32ModuleAndCannotRun) {
    const PeModule module = OpenPeModule(Fixture("x64.dll"));
    ASSERT_EQ(module.kind, PeKind::NotPe32I386);
    SystemDlls systemDlls(Fixture("system32"));
    const FileCheckResults checks = RunFileChecks(module, systemDlls);
    EXPECT_EQ(checks.results[0].reason, "not a PE32 image for i386 (PE32+, machine 0x8664)");
    EXPECT_FALSE(checks.cannotRun.empty());
}

TEST(FileChecks, FindsSystemDllsWhateverTheirCase) {
    SystemDlls systemDlls(Fixture("system32"));
    std::string problem;
    const DllExports* exports = systemDlls.ExportsOf("kernel32.dll", problem);
    ASSERT_NE(exports, nullptr) << problem;
    EXPECT_EQ(exports->names, (std::set<std::string>{"GetProcessHeap", "HeapAlloc"}));
    EXPECT_EQ(systemDlls.ExportsOf("ntdll.dll", problem), nullptr);
    EXPECT_EQ(problem, "ntdll.dll is not among the system DLLs");
}

TEST(FileChecks, FollowsNoLinkInTheSystemFolder) {
    const std::string folder = Fixture("linked-system32");
    ::mkdir(folder.c_str(), 0755);
    const std::string link = folder + "/kernel32.dll";
    ::unlink(link.c_str());
    ASSERT_EQ(::symlink(Fixture("system32/KERNEL32.DLL").c_str(), link.c_str()), 0);
    SystemDlls systemDlls(folder);
    std::string problem;
    EXPECT_EQ(systemDlls.ExportsOf("KERNEL32.dll", problem), nullptr);
    EXPECT_EQ(problem, "KERNEL32.dll in the system folder is a symbolic link, which the check does not follow");
}

}  // namespace
