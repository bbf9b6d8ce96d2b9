/*
 * Checks the main window's rules through direct calls with plain values, and no window is created.
 * One rule is a buffer of typed keys that reports when a fixed code has been typed in one run of
 * keys. The others are the status-panel texts, the debug lines with the password masked, and the
 * single trailing backslash added to a typed folder.
 */
#include <gtest/gtest.h>

#include "mainwindow/MainWindowRules.h"

namespace {

// How many times the debug panel flips while the characters are typed one by one.
int Toggles(const std::wstring& typed) {
    // A fresh buffer on every call, so typing from an earlier string never carries over; Type
    // returns true on each keystroke that completes the code.
    TypedCodeBuffer buffer;
    int toggles = 0;
    for (wchar_t character : typed)
        toggles += buffer.Type(character) ? 1 : 0;
    return toggles;
}

} // namespace

// Each case counts the toggles over a whole string. "xxBrixTalm" still gives 1 because the B
// starts the buffer again. "BrixTalmm" gives 1 because the extra m after a match only grows the
// buffer and does not complete the code a second time.
TEST(TypedCode, TogglesOnlyOnTheExactCodeTypedInOneRun) {
    struct Case {
        const wchar_t* typed;
        int toggles;
    };
    const Case cases[] = {
        {L"BrixTalm", 1},          {L"BrixTalmBrixTalm", 2}, // typed again: shown, then hidden
        {L"BrxTalm", 0},                                     // the i left out
        {L"BriqxTalm", 0},                                   // another key between two letters
        {L"Brix Talm", 0},                                   // a blank is another key
        {L"brixtalm", 0},                                    // case matters
        {L"BRIXTALM", 0},          {L"xxBrixTalm", 1},       // code letters before the B are dropped by the B
        {L"BrBrixTalm", 1},                                  // a second B starts again
        {L"BrixTalmm", 1}, // the buffer is not emptied by a match: a further m only grows it
        {L"BrixTalmBrixTalmq", 2}, {L"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Toggles(c.typed), c.toggles) << std::wstring(c.typed).c_str();
}

// Letters of the code keep growing the buffer even out of order, with no match reported. A key
// outside the code, here '?', empties the buffer, as the last check shows.
TEST(TypedCode, CodeLettersOutOfOrderStillGrowTheBuffer) {
    TypedCodeBuffer buffer;
    for (wchar_t character : std::wstring(L"Bmla"))
        EXPECT_FALSE(buffer.Type(character));
    EXPECT_EQ(buffer.Text(), L"Bmla");
    buffer.Type(L'?');
    EXPECT_EQ(buffer.Text(), L"");
}

// The archive panel shows the archive's name part, a backslash and the folder inside it. When the
// flag is true, only the name is shown, even if a folder is given. "D:Photos.uha" shows that a
// drive prefix without a backslash is also stripped. Entry counts get comma thousand separators,
// and the singular "entry" appears for 1 only.
TEST(MainWindowTexts, StatusPanels) {
    EXPECT_EQ(ItemsPanelText(10), L"Items : 10");
    EXPECT_EQ(ItemsPanelText(0), L"Items : 0");
    EXPECT_EQ(ArchivePanelText(L"C:\\Data\\Photos.uha", false, L""), L"Photos.uha\\");
    EXPECT_EQ(ArchivePanelText(L"C:\\Data\\Photos.uha", false, L"2003\\May"), L"Photos.uha\\2003\\May");
    EXPECT_EQ(ArchivePanelText(L"C:\\Data\\Photos.uha", true, L"2003"), L"Photos.uha");
    EXPECT_EQ(ArchivePanelText(L"D:Photos.uha", true, L""), L"Photos.uha");
    EXPECT_EQ(ReadingArchiveText(0), L"Reading the archive ... 0 entries");
    EXPECT_EQ(ReadingArchiveText(1), L"Reading the archive ... 1 entry");
    EXPECT_EQ(ReadingArchiveText(999), L"Reading the archive ... 999 entries");
    EXPECT_EQ(ReadingArchiveText(412000), L"Reading the archive ... 412,000 entries");
    EXPECT_EQ(ReadingArchiveText(1000000), L"Reading the archive ... 1,000,000 entries");
}

// DebugLines returns seven lines in this fixed order. The password line shows one asterisk per
// character, six for "s3cret", and the loop confirms the plain password is on no line. An empty
// password shows "(none)" instead.
TEST(MainWindowTexts, DebugLinesMaskThePassword) {
    DebugState state;
    state.iconCacheCount = 3;
    state.arrowUpImage = 41;
    state.arrowDownImage = 40;
    state.currentFilePath = L"C:\\Work\\";
    state.currentOpenUHAFile = L"C:\\Work\\a.uha";
    state.currentUHApath = L"docs";
    state.fileListTemp = L"C:\\Temp\\xte1.tmp";
    state.currentPassword = L"s3cret";
    state.hasPassword = true;
    std::vector<std::wstring> lines = DebugLines(state);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], L"Icone In Memoria :3 | Freccie Index :41 40");
    EXPECT_EQ(lines[1], L"CurrentFilePath : C:\\Work\\");
    EXPECT_EQ(lines[2], L"CurrentOpenUHAFile :C:\\Work\\a.uha");
    EXPECT_EQ(lines[3], L"currentUHApath : docs");
    EXPECT_EQ(lines[4], L"FileListTemp : C:\\Temp\\xte1.tmp");
    EXPECT_EQ(lines[5], L"CurrentPassword : ******");
    EXPECT_EQ(lines[6], L"HasPassword : True");
    for (const std::wstring& line : lines)
        EXPECT_EQ(line.find(L"s3cret"), std::wstring::npos);

    state.currentPassword.clear();
    state.hasPassword = false;
    lines = DebugLines(state);
    EXPECT_EQ(lines[5], L"CurrentPassword : (none)");
    EXPECT_EQ(lines[6], L"HasPassword : False");
}

// A backslash is appended only when one is missing, so a bare drive "C:" becomes "C:\", while an
// empty input stays empty instead of becoming a root.
TEST(MainWindowTexts, TypedFolderGetsOneTrailingBackslash) {
    EXPECT_EQ(TypedFolder(L"C:\\Data"), L"C:\\Data\\");
    EXPECT_EQ(TypedFolder(L"C:\\Data\\"), L"C:\\Data\\");
    EXPECT_EQ(TypedFolder(L"C:"), L"C:\\");
    EXPECT_EQ(TypedFolder(L""), L"");
}
