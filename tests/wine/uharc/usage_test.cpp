#include <gtest/gtest.h>

#include "wine/support/WineTest.h"

using namespace winetest;

TEST(UharcStartup, NoCommandPrintsUsageAndFails) {
    RunResult result = RunProgram(Quote(BinDir() + L"UHARC.EXE"));
    ASSERT_TRUE(result.started);
    EXPECT_FALSE(result.timedOut);
    EXPECT_NE(result.exitCode, 0u);
    EXPECT_NE(result.out.find("Usage:"), std::string::npos) << result.out;
}
