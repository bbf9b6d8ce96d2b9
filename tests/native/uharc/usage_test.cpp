#include <gtest/gtest.h>

#include "archiver/Usage.h"

TEST(UharcUsage, NamesEveryCommandWord) {
    std::string text = UsageText();
    for (const char* word : {"  a  ", "  m  ", "  x  ", "  e  ", "  t  ", "  l  "})
        EXPECT_NE(text.find(word), std::string::npos) << word;
}
