#include <gtest/gtest.h>

#include "archiver/ConsoleText.h"
#include "archiver/Format.h"
#include "archiver/Usage.h"

TEST(UharcUsage, NamesEveryCommandWord) {
    std::string text = UsageText();
    for (const char* word : {"  a  ", "  m  ", "  x  ", "  e  ", "  t  ", "  l  "})
        EXPECT_NE(text.find(word), std::string::npos) << word;
    // What the capability words stand for is told beside them, not in the 8-bit stand-in's text.
    for (const char* word : {"\r\n  d  ", "\r\n  -y-  ", "Selecting entries"}) {
        EXPECT_NE(text.find(word), std::string::npos) << word;
        EXPECT_EQ(UsageText(false).find(word), std::string::npos) << word;
    }
}

// What the program prints of itself matches what it writes: the format it writes and its codecs.
TEST(UharcUsage, BannerAndModesNameWhatIsWritten) {
    std::vector<std::string> banner = uharc::BannerLines();
    ASSERT_GE(banner.size(), 2u);
    EXPECT_NE(banner[0].find("(container format " + std::to_string(uharc::kFormatVersion) + ")"), std::string::npos);
    for (const char* codec : {"ALZ", "PPM", "LZP"})
        EXPECT_NE(banner[1].find(codec), std::string::npos) << codec;
    std::string text = UsageText();
    EXPECT_NE(text.find("-m1 -m2 -m3  ALZ"), std::string::npos);
    EXPECT_NE(text.find("-mx         PPM"), std::string::npos);
    EXPECT_NE(text.find("-mz  LZP"), std::string::npos);
    EXPECT_EQ(text.find("deflate"), std::string::npos);
}
