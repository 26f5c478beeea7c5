// The service names found in a module's bytes, and the warning for one that no host gives.

#include "ServiceNames.h"

#include <gtest/gtest.h>

namespace {

using namespace varnel::check;
using namespace std::string_literals;

TEST(ServiceNames, TakesNulTerminatedNamesAndNotThoseInsideMangledNames) {
    // As the MSVC and the g++ modules hold them: the names after other data, and the same
    // identifiers inside the exported classes' decorated names.
    const std::string bytes =
        "\x01"
        "cIVarnelHostOs\0IVarnelHostConsole\0IVarnelHostOs\0"s
        "??_7IVarnelLoaderPlugin@@6B@\0_ZN19IVarnelLoaderPlugin8OnRenderEv\0_ZTV19IVarnelLoaderPlugin\0"s
        "IVarnel\0IVarnelHostOS\0IVarnelCut"s;
    EXPECT_EQ(FindServiceNames(bytes),
              (std::vector<std::string>{"IVarnelHostOs", "IVarnelHostConsole", "IVarnel", "IVarnelHostOS"}));
    EXPECT_TRUE(FindServiceNames("").empty());
}

TEST(ServiceNames, NamesThatNoHostGivesAreSaidWithTheNearestName) {
    EXPECT_FALSE(UnknownServiceProblem("IVarnelHostOs"));
    EXPECT_FALSE(UnknownServiceProblem("IVarnelHostConsole"));
    EXPECT_EQ(UnknownServiceProblem("IVarnelHostOS").value_or(""),
              "\"IVarnelHostOS\", which no host gives (\"IVarnelHostOs\" differs only in case)");
    EXPECT_EQ(UnknownServiceProblem("IVarnelHostDisk").value_or(""),
              "\"IVarnelHostDisk\", which no host gives (a host gives \"IVarnelHostOs\", \"IVarnelHostConsole\")");
}

}  // namespace
