// The deployment tool's pure parts: the URL, the choice of credentials, SHA-256, and what a module
// is by its bytes, also for damaged files.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Credentials.h"
#include "FtpTarget.h"
#include "ModuleIdentity.h"
#include "Sha256.h"

namespace varnel::deploy {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::vector<uint8_t> Module(const std::string& colour) {
    std::ifstream file(std::string(VARNEL_TEST_MSVC_MODULES) + "/" + colour + "/VarnelLoaderPlugin.dll",
                       std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(Sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex(Bytes("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 56 bytes: the length no longer fits the first block.
    EXPECT_EQ(Sha256Hex(Bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(FtpTarget, ReadsHostPortFolderAndUser) {
    std::string problem;
    const auto target = ParseFtpTarget("ftp://me:p%40ss@192.168.1.20:2121/E/My%20Plugins/", problem);
    ASSERT_TRUE(target) << problem;
    EXPECT_EQ(target->host, "192.168.1.20");
    EXPECT_EQ(target->port, 2121u);
    EXPECT_EQ(target->folder, "E/My Plugins/");
    EXPECT_EQ(target->user, "me");
    EXPECT_EQ(target->password.value_or(""), "p@ss");
    EXPECT_EQ(target->Shown(), "ftp://192.168.1.20:2121/E/My Plugins/");  // Never the password.
    EXPECT_EQ(target->UrlOf("a b.dll"), "ftp://192.168.1.20:2121/E/My%20Plugins/a%20b.dll");
    const auto plain = ParseFtpTarget("ftp://xbox/", problem);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->port, 21u);
    EXPECT_EQ(plain->folder, "");
    EXPECT_FALSE(plain->password);
}

TEST(FtpTarget, RefusesWhatIsNoFolderUrl) {
    for (const char* url : {"http://xbox/E/", "ftp://xbox/E/Plugins", "ftp://xbox:0/E/", "ftp://xbox:70000/E/",
                            "ftp:///E/", "ftp://xbox:/E/", "ftp://xbox/E%2/", "ftp://xbox/E%0A/"}) {
        std::string problem;
        EXPECT_FALSE(ParseFtpTarget(url, problem)) << url;
        EXPECT_FALSE(problem.empty()) << url;
    }
}

TEST(Credentials, UrlThenEnvironmentThenNetrcThenTheConsolesDefault) {
    std::string problem;
    const FtpTarget bare = *ParseFtpTarget("ftp://console/E/", problem);
    const FtpTarget withUser = *ParseFtpTarget("ftp://alice@console/E/", problem);
    const FtpTarget withPassword = *ParseFtpTarget("ftp://alice:url-pw@console/E/", problem);
    const std::string netrc =
        "machine other login x password y\n"
        "macdef init\n  cd E\n  password z\n\n"
        "machine console\n login carol password netrc-pw\n"
        "default login dave password default-pw\n";
    struct Case {
        const FtpTarget* target;
        const char* user;
        const char* password;
        std::string netrc;
        std::string chosenUser, chosenPassword, source;
    } cases[] = {
        {&withPassword, "bob", "env-pw", netrc, "alice", "url-pw", "the URL"},
        {&withUser, nullptr, nullptr, netrc, "alice", "", "the URL"},  // netrc's password is carol's
        {&bare, "bob", "env-pw", netrc, "bob", "env-pw", "VARNEL_FTP_USER"},
        {&bare, nullptr, nullptr, netrc, "carol", "netrc-pw", "~/.netrc"},
        {&bare, nullptr, nullptr, "default login dave password default-pw\n", "dave", "default-pw", "~/.netrc"},
        {&bare, nullptr, nullptr, "", "xbox", "xbox", "the consoles' default"},
        {&bare, nullptr, "env-pw", "", "xbox", "env-pw", "the consoles' default"},
    };
    for (const Case& c : cases) {
        const Credentials chosen = ChooseCredentials(*c.target, c.user, c.password, c.netrc);
        EXPECT_EQ(chosen.user, c.chosenUser);
        EXPECT_EQ(chosen.password, c.chosenPassword) << c.chosenUser;
        EXPECT_EQ(chosen.source, c.source);
        EXPECT_EQ(chosen.passwordInUrl, c.target == &withPassword);
    }
}

TEST(ModuleIdentity, NamesEachColourOfTheLedPlugin) {
    for (const char* colour : {"green", "red", "orange"}) {
        EXPECT_EQ(DescribeModule(Module(colour)).rfind(std::string("the LED plug-in, ") + colour + " (", 0), 0u)
            << colour;
    }
    EXPECT_EQ(ExportedModuleName(Module("green")), "VarnelLoaderPlugin.dll");
    EXPECT_EQ(DescribeModule(Bytes("not a module")), "not a Windows module");
}

// Every prefix of a module and a module with each header byte changed: an answer, never a read past
// the file (the sanitizers watch).
TEST(ModuleIdentity, DamagedFilesGetAnAnswer) {
    const std::vector<uint8_t> module = Module("red");
    ASSERT_FALSE(module.empty());
    for (size_t length = 0; length < module.size(); length += 7) {
        EXPECT_FALSE(DescribeModule(std::vector<uint8_t>(module.begin(), module.begin() + length)).empty());
    }
    for (size_t at = 0; at < 512; ++at) {
        std::vector<uint8_t> damaged = module;
        damaged[at] ^= 0xA5;
        EXPECT_FALSE(DescribeModule(damaged).empty());
    }
}

}  // namespace
}  // namespace varnel::deploy
