// The symbols of a module from each source (PDB, DWARF, symbol table, exports), the PDB of
// another build refused, damaged modules and PDBs read without a crash, and the `cpu` check's
// reason naming the function, file and line.
#include "AddressText.h"
#include "FileChecks.h"
#include "ModuleSymbols.h"
#include "PeModule.h"
#include "SystemDlls.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace varnel::symbols {
namespace {

namespace fs = std::filesystem;

std::string Fixture(const std::string& kind) {
    return std::string(VARNEL_SYMBOLS_FIXTURES) + "/" + kind + "/Functions.dll";
}

// The line of the fixture's source that a "line: NAME" comment marks.
uint32_t MarkedLine(const std::string& name) {
    std::ifstream in(VARNEL_SYMBOLS_SOURCE);
    std::string line;
    for (uint32_t number = 1; std::getline(in, line); ++number)
        if (line.find("// line: " + name) != std::string::npos) return number;
    ADD_FAILURE() << "no line marked " << name;
    return 0;
}

// The RVA of an export of the fixture, by the name the function has in C.
uint32_t ExportRva(const std::string& module, const std::string& function) {
    pe::PeModule pe = pe::OpenPeModule(module);
    EXPECT_NE(pe.coff, nullptr) << module;
    if (pe.coff == nullptr) return 0;
    for (const pe::ExportedSymbol& symbol : pe::ReadExports(*pe.coff).symbols)
        if (symbol.name == function || symbol.name == "_" + function) return symbol.rva;
    ADD_FAILURE() << module << " does not export " << function;
    return 0;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A folder of the test's own, removed at its end.
struct Scratch {
    fs::path path = fs::temp_directory_path() / ("varnel-symbols-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Scratch() { fs::create_directories(path); }
    ~Scratch() { fs::remove_all(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

struct SourceCase {
    const char* kind;
    SymbolSource source;
    bool lines;  // file and line known
};

void PrintTo(const SourceCase& c, std::ostream* out) { *out << c.kind; }

class EachSource : public ::testing::TestWithParam<SourceCase> {};

// Within a function, not at its start: the symbol is the function's, not the next one's.
TEST_P(EachSource, NamesTheFunctionOfAnAddressInsideIt) {
    const SourceCase& c = GetParam();
    const ModuleSymbols symbols = ModuleSymbols::Open(Fixture(c.kind));
    const uint32_t rva = ExportRva(Fixture(c.kind), "WriteThrough");
    const std::optional<SymbolAt> symbol = symbols.Find(rva + 2);
    ASSERT_TRUE(symbol) << symbols.Notes();
    EXPECT_EQ(symbol->source, c.source) << symbols.Notes();
    EXPECT_EQ(symbol->function, "WriteThrough");
    if (c.lines) {
        EXPECT_EQ(fs::path(symbol->file).filename(), "Functions.c");
        EXPECT_EQ(symbol->line, MarkedLine("write"));
        EXPECT_EQ(symbols.FallbackText(c.source), "");
    } else {
        EXPECT_EQ(symbol->file, "");
        EXPECT_EQ(symbol->offset, 2u);
        EXPECT_NE(symbols.FallbackText(c.source), "");
    }
    // Outside the code (the headers) there is no function.
    EXPECT_FALSE(symbols.Find(0x10));
}

INSTANTIATE_TEST_SUITE_P(Symbols, EachSource,
                         ::testing::Values(SourceCase{"pdb", SymbolSource::Pdb, true},
                                           SourceCase{"dwarf", SymbolSource::Dwarf, true},
                                           SourceCase{"symtab", SymbolSource::SymbolTable, false},
                                           SourceCase{"stripped", SymbolSource::Export, false},
                                           SourceCase{"exports", SymbolSource::Export, false}),
                         [](const auto& info) { return std::string(info.param.kind); });

TEST(Symbols, APdbOfAnotherBuildIsRefusedByNameBesideTheModuleAndByOption) {
    const Scratch scratch;
    fs::copy_file(Fixture("pdb"), scratch / "Functions.dll");
    fs::copy_file(std::string(VARNEL_SYMBOLS_FIXTURES) + "/other/Functions.pdb", scratch / "Functions.pdb");
    const uint32_t rva = ExportRva(Fixture("pdb"), "WriteThrough");
    for (const ModuleSymbols& symbols :
         {ModuleSymbols::Open(scratch / "Functions.dll"),
          ModuleSymbols::Open(Fixture("pdb"), std::string(VARNEL_SYMBOLS_FIXTURES) + "/other/Functions.pdb")}) {
        EXPECT_TRUE(
            std::regex_search(symbols.Notes(), std::regex("the PDB [^()]*Functions.pdb.* does not match the module "
                                                          "\\(its signature \\{[0-9A-F-]+\\} age 1, the module's")))
            << symbols.Notes();
        const std::optional<SymbolAt> symbol = symbols.Find(rva + 2);
        ASSERT_TRUE(symbol);
        EXPECT_EQ(symbol->source, SymbolSource::Export);
        EXPECT_EQ(symbol->file, "");
    }
    // The right PDB named by the option, kept away from the module.
    fs::copy_file(Fixture("pdb").substr(0, Fixture("pdb").size() - 3) + "pdb", scratch / "Kept.pdb");
    fs::remove(scratch / "Functions.pdb");
    const ModuleSymbols kept = ModuleSymbols::Open(scratch / "Functions.dll", scratch / "Kept.pdb");
    ASSERT_TRUE(kept.Find(rva + 2));
    EXPECT_EQ(kept.Find(rva + 2)->source, SymbolSource::Pdb);
    EXPECT_EQ(ModuleSymbols::Open(scratch / "Functions.dll").Notes(),
              "no PDB beside the module, which names Functions.pdb");
}

// Damaged files give fewer symbols and say so; under the sanitizers nothing they read may
// reach past a buffer. Each damage is made on a copy.
TEST(Symbols, DamagedModulesAndPdbsGiveFewerSymbolsWithoutACrash) {
    const Scratch scratch;
    const std::string module = ReadBytes(Fixture("pdb"));
    const std::string pdb = ReadBytes(Fixture("pdb").substr(0, Fixture("pdb").size() - 3) + "pdb");
    const uint32_t rva = ExportRva(Fixture("pdb"), "WriteThrough");
    // The debug directory's CodeView record pointed past the end of the file.
    std::string pastEnd = module;
    const size_t rsds = pastEnd.find("RSDS");
    ASSERT_NE(rsds, std::string::npos);
    const size_t pointer = pastEnd.find(std::string(reinterpret_cast<const char*>(&rsds), 4));
    ASSERT_NE(pointer, std::string::npos);
    pastEnd[pointer + 3] = '\x7F';
    struct Damage {
        const char* name;
        std::string moduleBytes, pdbBytes;
        const char* notes;  // a pattern of what is said
    };
    std::string scribbled = pdb;
    for (size_t at = 4096; at < scribbled.size(); at += 97) scribbled[at] = char(scribbled[at] ^ 0x5A);
    const Damage damages[] = {
        {"record-past-end", pastEnd, pdb, "CodeView record is damaged or lies outside the file"},
        {"cut-pdb", module, pdb.substr(0, pdb.size() / 3), "the PDB Functions.pdb beside the module is damaged"},
        {"scribbled-pdb", module, scribbled, "the PDB Functions.pdb beside the module (is damaged|does not match)"},
        {"cut-module", module.substr(0, 600), pdb, ".*"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        WriteBytes(scratch / "Functions.dll", damage.moduleBytes);
        WriteBytes(scratch / "Functions.pdb", damage.pdbBytes);
        const ModuleSymbols symbols = ModuleSymbols::Open(scratch / "Functions.dll");
        const std::optional<SymbolAt> symbol = symbols.Find(rva + 2);
        if (symbol && symbol->source == SymbolSource::Pdb) {
            // A scribbled PDB may still be read; what it gives is printable.
            EXPECT_TRUE(std::regex_match(symbol->function + symbol->file, std::regex("[ -~]*")));
        } else {
            EXPECT_TRUE(std::regex_search(symbols.Notes(), std::regex(damage.notes))) << symbols.Notes();
        }
    }
}

TEST(Symbols, EachCodeAddressOfATextIsFollowedByItsSymbolOnce) {
    const ModuleSymbols symbols = ModuleSymbols::Open(Fixture("dwarf"));
    const uint32_t rva = ExportRva(Fixture("dwarf"), "WriteThrough") + 2;
    char address[16];
    std::snprintf(address, sizeof address, "0x%X", rva);
    const std::string text = std::string("access violation at module+") + address + ", writing 0x00000000; at RVA " +
                             address + "; a block at RVA 0x7FFF0000";
    const std::string named = NameCodeAddresses(text, symbols);
    const std::regex expected(
        "access violation at module\\+0x[0-9A-F]+ in WriteThrough \\([^()]*Functions\\.c:" +
        std::to_string(MarkedLine("write")) +
        "\\), writing 0x00000000; at RVA 0x[0-9A-F]+ in WriteThrough \\([^()]*Functions\\.c:[0-9]+\\); "
        "a block at RVA 0x7FFF0000");
    EXPECT_TRUE(std::regex_match(named, expected)) << named;
    EXPECT_EQ(NameCodeAddresses(named, symbols), named);
    // Without debug information or symbol table the text keeps its words.
    const ModuleSymbols exports = ModuleSymbols::Open(Fixture("stripped"));
    EXPECT_EQ(NameCodeAddresses(std::string("at RVA ") + address, exports), std::string("at RVA ") + address);
    const ModuleSymbols symbolTable = ModuleSymbols::Open(Fixture("symtab"));
    EXPECT_TRUE(
        std::regex_match(NameCodeAddresses(std::string("at RVA ") + address, symbolTable),
                         std::regex("at RVA 0x[0-9A-F]+ in WriteThrough\\+0x2 \\(the symbol table's. the module "
                                    "has no debug information\\)")));
}

// A text's call stack is the address it names first and each call that led there, with the
// symbols its words give them; another code address it names (where a block came from) is none
// of its frames, nor is an address outside the code.
TEST(Symbols, TheCallStackOfATextIsItsFirstAddressAndTheCallsThatLedThere) {
    const std::string module = Fixture("dwarf");
    auto at = [&module](const char* function) {
        char address[16];
        std::snprintf(address, sizeof address, "0x%X", ExportRva(module, function) + 1);
        return std::string(address);
    };
    const std::string write = at("WriteThrough"), pass = at("PassOn"), deep = at("NullWriteThreeDeep");
    struct Case {
        std::string text;
        std::vector<std::string> functions;  // innermost first; "" for a frame without a symbol
    };
    const std::vector<Case> cases = {
        {"at RVA " + write + "; called from RVA " + pass + ", from RVA " + deep,
         {"WriteThrough", "PassOn", "NullWriteThreeDeep"}},
        {"at module+" + write + ", inside a block got at RVA " + deep, {"WriteThrough"}},
        {"a block at RVA 0x7FFF0000, at RVA " + pass + "; called from RVA 0x7FFF0000, from RVA " + deep,
         {"PassOn", "NullWriteThreeDeep"}},
        {"no code address at all", {}},
    };
    const ModuleSymbols symbols = ModuleSymbols::Open(module);
    for (const Case& c : cases) {
        for (const std::string& text : {c.text, NameCodeAddresses(c.text, symbols)}) {
            std::vector<std::string> functions;
            for (const CodeAddress& frame : CallStack(text, symbols)) {
                functions.push_back(frame.symbol ? frame.symbol->function : "");
                if (frame.symbol) {
                    EXPECT_NE(frame.symbol->line, 0u) << text;
                }
            }
            EXPECT_EQ(functions, c.functions) << text;
        }
    }
    // Without debug information or symbol table the frames keep their RVAs alone, as the text
    // keeps its words.
    const std::string stripped = Fixture("stripped");
    const std::string text = "at RVA " + write + "; called from RVA " + pass;
    const std::vector<CodeAddress> frames = CallStack(text, ModuleSymbols::Open(stripped));
    ASSERT_EQ(frames.size(), 2u) << text;
    EXPECT_FALSE(frames[0].symbol || frames[1].symbol);
}

// The `cpu` check names the function an instruction lies in, with its file and line where the
// module has them; without them, today's words with the export and why.
TEST(Symbols, TheCpuCheckNamesTheFunctionOfEachInstruction) {
    struct CpuCase {
        const char* kind;
        std::string reason;  // a pattern
    };
    const std::string sse2 = std::to_string(MarkedLine("sse2"));
    const CpuCase cases[] = {
        {"pdb", "RVA 0x[0-9A-F]+ paddq xmm0, xmm0 \\(SSE2\\), in AddWithSse2 \\([^()]*Functions\\.c:" + sse2 +
                    "\\) \\(addresses are RVAs\\); build for"},
        {"dwarf", "RVA 0x[0-9A-F]+ paddq xmm0, xmm0 \\(SSE2\\), in AddWithSse2 \\([^()]*Functions\\.c:" + sse2 +
                      "\\) \\(addresses are RVAs\\); build for"},
        {"symtab",
         "paddq xmm0, xmm0 \\(SSE2\\), in AddWithSse2(\\+0x[0-9A-F]+)? \\(addresses are RVAs, each in the symbol "
         "table's function at or before it: the module has no debug information\\)"},
        {"exports",
         "paddq xmm0, xmm0 \\(SSE2\\), in AddWithSse2(\\+0x[0-9A-F]+)? \\(addresses are RVAs, each in the "
         "export at or before it: the module has no debug information or symbol table\\)"},
    };
    check::SystemDlls none(fs::temp_directory_path().string());
    for (const CpuCase& c : cases) {
        SCOPED_TRACE(c.kind);
        const pe::PeModule module = pe::OpenPeModule(Fixture(c.kind));
        for (const check::CheckResult& result : check::RunFileChecks(module, none).results) {
            if (result.id != "cpu") continue;
            EXPECT_EQ(result.status, check::Status::Fail);
            EXPECT_TRUE(std::regex_search(result.reason, std::regex(c.reason))) << result.reason;
        }
    }
}

}  // namespace
}  // namespace varnel::symbols
