#pragma once

// What a finished install must look like, and the fixture every setup test runs in.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "wine/installer/InstallerHarness.h"

namespace installertest {

// The menu's items for Docs 1.uha in each language.
extern const std::vector<std::wstring> kEnglishExtractItems;
extern const std::vector<std::wstring> kItalianExtractItems;

// Checks the files, every key setup writes, the shortcut, and that the other scope got nothing.
// settingsLines: the lines expected under the scope's Software\Dravik.
void ExpectInstalled(const Scope& scope, const std::vector<std::wstring>& settingsLines);
std::vector<std::wstring> LinguaLines(const wchar_t* lingua);

// A clean slate for setup, an archive to open, COM on the test's thread, and a picture of the
// registry and the disk before anything ran.
class SetupTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // What is in the registry and on disk now and was not before, and the other way round.
    std::vector<std::wstring> LeftBehind() const;

    winetest::TempFolder temp_;
    std::wstring archive_;
    // Wine's menu builder, off while the tests run: a shortcut would otherwise make it write menu
    // files into the Linux home folder and note them under HKCU\Software\Wine\MenuFiles.
    bool menuBuilderOverridden_ = false;
    std::unique_ptr<CleanSlate> slate_;
    Snapshot before_;
};

} // namespace installertest
