/*
 * Builds the expected picture of a finished install, compares it with the disk, the registry and
 * the Start menu shortcut, and provides the SetupTest fixture around each setup run. ExpectedKeys
 * and WrittenLines both yield sorted lines in DumpTree's "key | name = data" form, so a single
 * equality reveals any missing, extra or wrong value. SetUp runs in a fixed order: it disables the
 * menu builder, starts COM, builds Docs 1.uha, clears earlier installs through CleanSlate, and
 * then snapshots the registry and disk. LeftBehind diffs against that snapshot.
 */
#include "wine/installer/InstallerChecks.h"

#include <algorithm>

#include "core/Version.h"
#include "mainwindow/ProductInfo.h"

using namespace winetest;

namespace installertest {

// These are the expected context menu texts. The third item names the folder that extracting Docs
// 1.uha would make, shown with its trailing backslash.
const std::vector<std::wstring> kEnglishExtractItems = {L"Dravik: Extract To ...", L"Dravik: Extract Here",
                                                        L"Dravik: Extract To \"Docs 1\\\""};
const std::vector<std::wstring> kItalianExtractItems = {L"Dravik: Estrai In ...", L"Dravik: Estrai Qui",
                                                        L"Dravik: Estrai In \"Docs 1\\\""};

namespace {
const std::wstring kClassKey = std::wstring(L"Software\\Classes\\CLSID\\") + dravexttest::kClassIdText;
const std::wstring kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Dravik";

// Widens byte by byte, so only plain ASCII text, such as the version string, comes through
// unchanged.
std::wstring Widen(const char* text) {
    return std::wstring(text, text + strlen(text));
}

// Sums the sizes of the folder's direct entries only, because FolderEntries does not descend. Each
// size joins its high and low 32-bit halves: a high of 1 and a low of 5 give 4294967301.
uint64_t FolderBytes(const std::wstring& folder) {
    uint64_t total = 0;
    for (const std::wstring& name : FolderEntries(folder)) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetFileAttributesExW((folder + L"\\" + name).c_str(), GetFileExInfoStandard, &data))
            total += (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    return total;
}

// Every key setup writes, line by line as DumpTree shows them.
std::vector<std::wstring> ExpectedKeys(const std::wstring& folder, const std::wstring& switchText) {
    // folder is the install folder. switchText is the scope switch that both uninstall strings
    // must carry, such as /CurrentUser.
    const std::wstring id = dravexttest::kClassIdText;
    const std::wstring dravik = folder + L"\\Dravik.exe";
    const std::wstring uninstaller = L"\"" + folder + L"\\uninst.exe\"";
    // EstimatedSize is the folder's bytes in whole KiB, rounded down, so 3,500,000 bytes give
    // 3417. It is measured when the check runs, so it covers everything then in the folder,
    // uninst.exe included.
    std::vector<std::wstring> lines = {
        kClassKey,
        kClassKey + L" | @ = ",
        kClassKey + L"\\InprocServer32",
        kClassKey + L"\\InprocServer32 | @ = " + folder + L"\\Dravext.dll",
        kClassKey + L"\\InprocServer32 | ThreadingModel = Apartment",
        kClassKey + L"\\ProgID",
        kClassKey + L"\\ProgID | @ = Dravext.DravikShell",
        L"Software\\Classes\\Dravext.DravikShell",
        L"Software\\Classes\\Dravext.DravikShell | @ = ",
        L"Software\\Classes\\Dravext.DravikShell\\Clsid",
        L"Software\\Classes\\Dravext.DravikShell\\Clsid | @ = " + id,
        L"Software\\Classes\\*\\shellex\\ContextMenuHandlers\\DravikShell",
        L"Software\\Classes\\*\\shellex\\ContextMenuHandlers\\DravikShell | @ = " + id,
        L"Software\\Classes\\Directory\\shellex\\ContextMenuHandlers\\DravikShell",
        L"Software\\Classes\\Directory\\shellex\\ContextMenuHandlers\\DravikShell | @ = " + id,
        L"Software\\Classes\\Dravik",
        L"Software\\Classes\\Dravik | @ = UHA archive",
        L"Software\\Classes\\Dravik\\DefaultIcon",
        L"Software\\Classes\\Dravik\\DefaultIcon | @ = " + dravik + L",0",
        L"Software\\Classes\\Dravik\\shell",
        L"Software\\Classes\\Dravik\\shell\\open",
        L"Software\\Classes\\Dravik\\shell\\open\\command",
        L"Software\\Classes\\Dravik\\shell\\open\\command | @ = \"" + dravik + L"\" \"%1\"",
        L"Software\\Classes\\.uha",
        L"Software\\Classes\\.uha | @ = Dravik",
        kUninstallKey,
        kUninstallKey + L" | DisplayName = Dravik",
        kUninstallKey + L" | DisplayVersion = " + Widen(DRAVIK_VERSION_TEXT),
        kUninstallKey + L" | VersionMajor = dword:" + std::to_wstring(DRAVIK_VERSION_MAJOR),
        kUninstallKey + L" | VersionMinor = dword:" + std::to_wstring(DRAVIK_VERSION_MINOR),
        kUninstallKey + L" | Publisher = " + kProductAuthor,
        kUninstallKey + L" | DisplayIcon = " + dravik + L",0",
        kUninstallKey + L" | InstallLocation = " + folder,
        kUninstallKey + L" | UninstallString = " + uninstaller + L" " + switchText,
        kUninstallKey + L" | QuietUninstallString = " + uninstaller + L" /S " + switchText,
        kUninstallKey + L" | NoModify = dword:1",
        kUninstallKey + L" | NoRepair = dword:1",
        kUninstallKey + L" | EstimatedSize = dword:" + std::to_wstring(FolderBytes(folder) / 1024),
    };
    // Sorted so it lines up with WrittenLines, which sorts the same way.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Collects every line under the keys setup owns in one root, but not Software\Dravik, whose
// settings ExpectInstalled checks separately. An empty result means nothing was written there.
std::vector<std::wstring> WrittenLines(HKEY root) {
    std::vector<std::wstring> lines;
    for (const wchar_t* key :
         {kClassKey.c_str(), L"Software\\Classes\\Dravext.DravikShell",
          L"Software\\Classes\\*\\shellex\\ContextMenuHandlers\\DravikShell",
          L"Software\\Classes\\Directory\\shellex\\ContextMenuHandlers\\DravikShell", L"Software\\Classes\\Dravik",
          L"Software\\Classes\\.uha", kUninstallKey.c_str()})
        for (std::wstring& line : DumpTree(root, key))
            // Setup's own note of the keys it made, for its uninstaller.
            if (line.find(L" | SetupMadeKeys = ") == std::wstring::npos)
                lines.push_back(std::move(line));
    // DumpTree sorts each tree's lines, but the seven trees are concatenated, so the whole list is
    // sorted again.
    std::sort(lines.begin(), lines.end());
    return lines;
}
} // namespace

std::vector<std::wstring> LinguaLines(const wchar_t* lingua) {
    // Gives one line for the key and one for its Lingua value, which is how DumpTree lists
    // Software\Dravik when it holds only that value.
    return {L"Software\\Dravik", std::wstring(L"Software\\Dravik | Lingua = ") + lingua};
}

void ExpectInstalled(const Scope& scope, const std::vector<std::wstring>& settingsLines) {
    // The folder must hold exactly the shipped files plus the uninstaller. Both lists are sorted
    // names, so the comparison is exact, order included.
    std::vector<std::wstring> expectedFiles = ShippedFiles();
    expectedFiles.push_back(L"uninst.exe");
    std::sort(expectedFiles.begin(), expectedFiles.end());
    EXPECT_EQ(FolderEntries(scope.folder), expectedFiles) << scope.folder;
    // Each shipped file must match the build output byte for byte.
    for (const std::wstring& name : ShippedFiles())
        EXPECT_TRUE(ReadBytes(scope.folder + L"\\" + name) == ReadBytes(BinDir() + name))
            << name << " differs from the build's";

    EXPECT_EQ(WrittenLines(scope.root), ExpectedKeys(scope.folder, scope.switchText));
    // Copied and sorted because callers may list the lines in any order, while DumpTree returns
    // them sorted.
    std::vector<std::wstring> settings = settingsLines;
    std::sort(settings.begin(), settings.end());
    EXPECT_EQ(DumpTree(scope.root, L"Software\\Dravik"), settings);

    EXPECT_EQ(ShortcutTarget(scope.startMenu + L"\\Dravik.lnk"), scope.folder + L"\\Dravik.exe");

    // Nothing in the other scope.
    const Scope other = scope.root == HKEY_CURRENT_USER ? MachineScope() : UserScope();
    // The other scope is chosen by root: a user install is checked against the machine scope, and
    // any other root against the user scope. Its keys, folder and shortcut must all be absent.
    EXPECT_EQ(WrittenLines(other.root), std::vector<std::wstring>{}) << "written to the other scope";
    EXPECT_FALSE(Exists(other.folder)) << other.folder;
    EXPECT_FALSE(Exists(other.startMenu + L"\\Dravik.lnk"));
}

namespace {
constexpr wchar_t kDllOverrides[] = L"Software\\Wine\\DllOverrides";
constexpr wchar_t kMenuBuilder[] = L"winemenubuilder.exe";
} // namespace

void SetupTest::SetUp() {
    HKEY overrides = nullptr;
    // Creates the DllOverrides key if needed. An empty override for the menu builder is added only
    // when no value exists yet, and the flag records that so TearDown removes only what was added.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kDllOverrides, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &overrides,
                        nullptr) == ERROR_SUCCESS) {
        if (RegQueryValueExW(overrides, kMenuBuilder, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            const wchar_t disabled[] = L"";
            menuBuilderOverridden_ = RegSetValueExW(overrides, kMenuBuilder, 0, REG_SZ,
                                                    reinterpret_cast<const BYTE*>(disabled), sizeof(disabled)) ==
                                     ERROR_SUCCESS;
        }
        RegCloseKey(overrides);
    }
    ASSERT_TRUE(Exists(SetupPath())) << "no setup program: build it with scripts/build.sh installer";
    // Apartment COM on the test's thread is needed by ShortcutTarget's shell link object.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    std::wstring source = temp_.Path() + L"src\\";
    ASSERT_TRUE(CreateDirectoryW(source.c_str(), nullptr));
    WriteBytes(source + L"one.txt", "one");
    archive_ = temp_.Path() + L"Docs 1.uha";
    // UHARC runs with the source folder as its working folder, so the archive records one.txt by
    // its bare name. A nonzero exit fails the test and prints the tool's output.
    RunResult made = RunProgram(Quote(BinDir() + L"UHARC.EXE") + L" a -y " + Quote(archive_) + L" one.txt", source);
    ASSERT_EQ(made.exitCode, 0u) << made.out;
    // The slate is made after the archive exists and before the snapshot. Earlier installs are
    // therefore cleared, and the snapshot already shows the cleared state.
    slate_ = std::make_unique<CleanSlate>();
    // Windows always has the user's classes key; a fresh Wine prefix makes it only when first
    // written, which would count as something setup left behind.
    HKEY classes = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0, KEY_READ, nullptr, &classes,
                        nullptr) == ERROR_SUCCESS)
        RegCloseKey(classes);
    // The temporary folder is left out of the snapshot, so the test's own files there never count
    // as left behind.
    before_ = TakeSnapshot(temp_.Path());
}

void SetupTest::TearDown() {
    // The slate goes first, restoring the saved registry keys and removing installs, before the
    // override and COM are undone.
    slate_.reset();
    if (menuBuilderOverridden_) {
        HKEY overrides = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kDllOverrides, 0, KEY_WRITE, &overrides) == ERROR_SUCCESS) {
            RegDeleteValueW(overrides, kMenuBuilder);
            RegCloseKey(overrides);
        }
    }
    CoUninitialize();
}

// Added(a, b) gives what is in b but not in a, so swapping the arguments lists what vanished. A
// changed value therefore appears as one gone line and one added line.
std::vector<std::wstring> SetupTest::LeftBehind() const {
    Snapshot after = TakeSnapshot(temp_.Path());
    std::vector<std::wstring> lines;
    for (const std::wstring& line : Added(before_.registry, after.registry))
        lines.push_back(L"added " + line);
    for (const std::wstring& line : Added(after.registry, before_.registry))
        lines.push_back(L"gone " + line);
    for (const std::wstring& line : Added(before_.files, after.files))
        lines.push_back(L"added " + line);
    for (const std::wstring& line : Added(after.files, before_.files))
        lines.push_back(L"gone " + line);
    return lines;
}

} // namespace installertest
