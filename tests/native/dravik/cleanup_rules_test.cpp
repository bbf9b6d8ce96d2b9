// Which files the clean-ups may delete.
#include <gtest/gtest.h>

#include "core/JobCleanup.h"

// Expects a ".$$$" name to count as an archiver work file only when it holds "uha", in any case
// and at any position; "UH" alone is not enough.
TEST(CleanupRules, ArchiverWorkFilesHoldUhaInAnyCase) {
    EXPECT_TRUE(IsArchiverWorkFile(L"UHA00012.$$$"));
    EXPECT_TRUE(IsArchiverWorkFile(L"tmpuha.$$$"));
    EXPECT_TRUE(IsArchiverWorkFile(L"xUhAx.$$$"));
    EXPECT_FALSE(IsArchiverWorkFile(L"report.$$$"));
    EXPECT_FALSE(IsArchiverWorkFile(L"UH.$$$"));
}

// Expects the prefix to be a lowercase "xte" at the very start of the name, so an uppercase name,
// a two-letter name and a prefix after another character are all refused.
TEST(CleanupRules, TempPrefixIsCaseSensitive) {
    EXPECT_TRUE(HasTempPrefix(L"xte1bd6.tmp"));
    EXPECT_FALSE(HasTempPrefix(L"XTE1BD6.TMP"));
    EXPECT_FALSE(HasTempPrefix(L"xt"));
    EXPECT_FALSE(HasTempPrefix(L"axte.tmp"));
}

TEST(CleanupRules, SelectionListFileOnlyUnderAddingSwitchesAndOnlyOurs) {
    const std::wstring temp = L"C:\\users\\me\\Temp\\";
    const std::wstring list = temp + L"xte1a2b.tmp";
    struct Case {
        std::vector<std::wstring> arguments;
        std::wstring full;
        bool deleted;
    };
    // Each case lists the arguments, the full path of the list file, and whether it should be
    // deleted; only the list file followed by exactly one exact switch qualifies.
    const Case cases[] = {
        {{list, L"-AddTo"}, list, true},
        {{list, L"-AddToName"}, list, true},
        {{list, L"-MailTo"}, list, true},
        {{list, L"-MailToName"}, list, true},
        {{list, L"-addto"}, list, false}, // switches are exact
        {{list, L"-ExtractHere"}, list, false},
        {{list}, list, false},
        {{list, L"-AddTo", L"x"}, list, false},
        // A user's own file, or one outside the temporary folder, is never deleted.
        {{L"C:\\Docs\\xte1.tmp", L"-AddTo"}, L"C:\\Docs\\xte1.tmp", false},
        {{temp + L"notes.txt", L"-AddTo"}, temp + L"notes.txt", false},
        {{temp + L"sub\\xte1.tmp", L"-AddTo"}, temp + L"sub\\xte1.tmp", false},
        {{L"xte1.tmp", L"-AddTo"}, L"C:\\USERS\\ME\\TEMP\\xte1.tmp", true},
    };
    // The last case expects the folder match to ignore case and the relative argument to be judged
    // by its full path.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        EXPECT_EQ(SelectionListFileToDelete(c.arguments, c.full, temp), c.deleted ? c.full : L"");
    }
    // With an empty temporary folder nothing is deleted, even for a matching list file and switch.
    EXPECT_EQ(SelectionListFileToDelete({list, L"-AddTo"}, list, L""), L"");
}
