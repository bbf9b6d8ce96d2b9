#include <gtest/gtest.h>

#include "wine/support/WineTest.h"

using namespace winetest;

TEST(UharcStartup, NoCommandPrintsUsageAndFails) {
    RunResult result = RunProgram(Quote(BinDir() + L"UHARC.EXE"));
    ASSERT_TRUE(result.started);
    EXPECT_FALSE(result.timedOut);
    EXPECT_NE(result.exitCode, 0u);
    EXPECT_EQ(result.out.rfind("UHARC.EXE 1.0", 0), 0u) << result.out;
    EXPECT_NE(result.out.find("Usage:"), std::string::npos) << result.out;
    // The help is already on the screen: no hint pointing at it.
    EXPECT_EQ(result.out.find("without a command for help"), std::string::npos) << result.out;

    // A command line it cannot read keeps the hint above its error.
    RunResult bad = RunProgram(Quote(BinDir() + L"UHARC.EXE") + L" q nothing.uha");
    EXPECT_NE(bad.exitCode, 0u);
    EXPECT_NE(bad.out.find("Run UHARC without a command for help."), std::string::npos) << bad.out;
    EXPECT_EQ(bad.out.find("Usage:"), std::string::npos) << bad.out;
}
