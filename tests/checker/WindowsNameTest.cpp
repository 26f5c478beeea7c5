// Names Windows cannot spell, and the link that stands in for them.
#include "WindowsName.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

using varnel::check::SpellableLink;
using varnel::check::WindowsCanSpell;

TEST(WindowsName, TellsTheNamesWindowsCannotSpell) {
    // The components "." and ".." pass although they end in a dot; other components may not, as
    // "dir./x.dll" below shows.
    for (const char* good : {"plug-in.dll", "dir/Plug-in é.dll", "./a/../b.dll", "/tmp/x y/z.dll", "a.b.dll"}) {
        EXPECT_TRUE(WindowsCanSpell(good)) << good;
    }
    for (const char* bad : {"a\"b.dll", "star*.dll", "back\\slash.dll", "dot.dll.", "space.dll ", "new\nline.dll",
                            "what?.dll", "a:b.dll", "pipe|.dll", "<x>.dll", "dir./x.dll", "dir /x.dll"}) {
        EXPECT_FALSE(WindowsCanSpell(bad)) << bad;
    }
}

TEST(WindowsName, LinksAFileWindowsCannotSpellForAsLongAsItLives) {
    // A writable array, because mkdtemp replaces the six X's in place.
    char folder[] = "/tmp/varnel-name-test.XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    // Wrong in two ways: the star inside the name and the space at its end.
    const std::string odd = std::string(folder) + "/star*.dll ";
    std::ofstream(odd) << "module";
    // Declared outside the block so that the path outlives the link and can be looked up
    // afterwards.
    std::string linkPath;
    {
        SpellableLink link(odd);
        ASSERT_TRUE(link.Linked());
        linkPath = link.Path();
        EXPECT_TRUE(WindowsCanSpell(linkPath)) << linkPath;
        std::ifstream linked(linkPath);
        std::string content;
        linked >> content;
        EXPECT_EQ(content, "module");
    }
    struct stat info;
    // lstat looks at the link itself, so even a dangling one left behind would be found.
    EXPECT_NE(::lstat(linkPath.c_str(), &info), 0) << "the link is gone";
    // No such file is created: a spellable path comes back unchanged, without a link.
    SpellableLink plain(std::string(folder) + "/plain.dll");
    EXPECT_FALSE(plain.Linked());
    EXPECT_EQ(plain.Path(), std::string(folder) + "/plain.dll");
    ::unlink(odd.c_str());
    ::rmdir(folder);
}

}  // namespace
