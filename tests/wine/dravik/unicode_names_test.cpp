// Names in any script end to end, with an archiver that speaks UTF-8 (a byte-order mark first,
// after UHARC_UTF8=1) and with one that speaks the 8-bit contract only. The capable archiver is our
// UHARC.EXE unless DRAVIK_UTF8_ARCHIVER names another program: the cases make their archives
// through the archiver's own add command, so any capable one serves. The progress labels are
// watched with the stand-in of tests/wine/tools/standin_archiver.h, which paces its lines so that
// the window shows each.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/ArchiveView_win.h"
#include "core/ArchiverCapabilities_win.h"
#include "core/ArchiverCommands.h"
#include "core/DatiComuni.h"
#include "core/SelectionList_win.h"
#include "core/SwitchDispatch.h"
#include "jobs/TFormComprimiUnit_win.h"
#include "jobs/TFormProgressUnit_win.h"
#include "mainwindow/TFormMainUnit_win.h"
#include "wine/support/DravikFormTest.h"
#include "wine/support/ModalScript.h"
#include "wine/support/Screenshots.h"
#include "wine/support/WineTest.h"

using namespace winetest;

namespace {

const std::wstring kOtchet = L"\u041e\u0442\u0447\u0451\u0442.txt"; // Отчёт.txt
const std::wstring kBaogao = L"\u62a5\u544a.txt";                   // 报告.txt
const std::wstring kBaogaoFolder = L"\u62a5\u544a";                 // 报告
const std::wstring kGrin = L"\xD83D\xDE00 smile.txt";               // an emoji outside the BMP
const std::wstring kCafeComposed = L"caf\u00e9.txt";                // é as one character
const std::wstring kCafeDecomposed = L"cafe\u0301.txt";             // e + combining acute
const std::wstring kResume = L"r\u00e9sum\u00e9.txt";               // fits code page 1252

std::wstring CapableArchiver() {
    wchar_t path[MAX_PATH] = L"";
    DWORD length = GetEnvironmentVariableW(L"DRAVIK_UTF8_ARCHIVER", path, MAX_PATH);
    return length && length < MAX_PATH ? std::wstring(path, length) : BinDir() + L"UHARC.EXE";
}

std::wstring PacedArchiver() {
    return TestDir() + L"standin_uharc_utf8.exe";
}

std::wstring EightBitArchiver() {
    return TestDir() + L"standin_uharc_8bit.exe";
}

std::string Utf8(const std::wstring& text) {
    int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length, nullptr, nullptr);
    return bytes;
}

const std::string kMark = "\xEF\xBB\xBF";

void MakeFileWithFolders(const std::wstring& folder, const std::wstring& name, const std::string& content = "x") {
    for (std::size_t at = name.find(L'\\'); at != std::wstring::npos; at = name.find(L'\\', at + 1))
        CreateDirectoryW((folder + name.substr(0, at)).c_str(), nullptr);
    WriteBytes(folder + name, content);
}

// An archive of these names made by the capable archiver itself from a UTF-8 list file.
void MakeArchiveWith(const std::wstring& archiver, const std::wstring& archive, const std::wstring& source,
                     const std::vector<std::wstring>& names) {
    CreateDirectoryW(source.c_str(), nullptr);
    std::string list = kMark;
    for (const std::wstring& name : names) {
        MakeFileWithFolders(source, name);
        list.append("\"").append(Utf8(name)).append("\"\r\n");
    }
    std::wstring listFile = source + L"names.lst";
    WriteBytes(listFile, list);
    SetEnvironmentVariableW(L"UHARC_UTF8", L"1");
    RunResult run = RunProgram(Quote(archiver) + L" a -pr -y " + Quote(archive) + L" @" + Quote(listFile), source);
    SetEnvironmentVariableW(L"UHARC_UTF8", nullptr);
    ASSERT_EQ(run.exitCode, 0u) << run.out;
    ASSERT_TRUE(Exists(archive));
}

class UnicodeNames : public DravikFormTest {
protected:
    void SetUp() override {
        DravikFormTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(GetACP(), 1252u) << "these cases are written for code page 1252";
        ForgetArchiverCapabilities();
    }
    void TearDown() override {
        SetProgramArguments({});
        DravikFormTest::TearDown();
    }

    HWND List() const { return form_->ListView1.Handle(); }
    std::vector<std::wstring> Names() const {
        std::vector<std::wstring> names;
        for (int i = 0; i < ListView_GetItemCount(List()); ++i) {
            wchar_t text[512] = L"";
            ListView_GetItemText(List(), i, 0, text, 512);
            names.push_back(text);
        }
        return names;
    }
    std::vector<std::wstring> CatalogueNames() const {
        std::vector<std::wstring> names;
        for (std::size_t i = 0; i < CurrentUHAList.Count(); ++i)
            names.push_back(std::wstring(CurrentUHAList.Path(i)) + std::wstring(CurrentUHAList.Name(i)));
        return names;
    }
    void DoubleClick(const std::wstring& caption) {
        std::vector<std::wstring> names = Names();
        auto row = std::find(names.begin(), names.end(), caption);
        ASSERT_NE(row, names.end());
        ListView_SetItemState(List(), -1, 0, LVIS_SELECTED);
        ListView_SetItemState(List(), static_cast<int>(row - names.begin()), LVIS_SELECTED, LVIS_SELECTED);
        form_->ListView1DblClick();
    }

    // Add Selected under an adding switch with a selection list of these names in work_; the
    // compression dialog, when it comes, is cancelled. Whether it came.
    bool AddFromSelectionList(const std::vector<std::wstring>& names, const std::wstring& archiveName) {
        std::string list = kMark;
        for (const std::wstring& name : names) {
            MakeFileWithFolders(work_.Path(), name);
            list += Utf8(work_.Path() + name) + "\r\n";
        }
        list += Utf8(archiveName) + "\r\n";
        std::wstring selection = work_.Path() + L"selection.tmp";
        WriteBytes(selection, list);
        SetProgramArguments({selection, L"-AddTo"});
        bool dialog = false;
        ModalScript script([] {
            if (FormComprimi)
                FormComprimi->btnCancel.Send(BM_CLICK);
        });
        script.When([] { return FormComprimi && IsWindowVisible(FormComprimi->Handle()); },
                    [&] {
                        dialog = true;
                        FormComprimi->btnCancel.Send(BM_CLICK);
                    });
        script.Start(5000);
        form_->mnuAddSelectedClick();
        script.Stop();
        SetProgramArguments({});
        return dialog;
    }
};

TEST_F(UnicodeNames, TheProbeAsksEachArchiverOnceAndTrustsOnlyTheMark) {
    unsigned before = ArchiverProbeCount();
    EXPECT_TRUE(CapabilitiesOfArchiver(CapableArchiver()).utf8);
    EXPECT_FALSE(CapabilitiesOfArchiver(EightBitArchiver()).utf8);
    EXPECT_FALSE(CapabilitiesOfArchiver(work_.Path() + L"missing.exe").utf8);
    // A program that prints nothing has nothing.
    EXPECT_FALSE(CapabilitiesOfArchiver(TestDir() + L"child_script.exe").utf8);
    EXPECT_EQ(ArchiverProbeCount(), before + 4);
    std::wstring upper = CapableArchiver();
    CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    EXPECT_TRUE(CapabilitiesOfArchiver(upper).utf8);
    EXPECT_TRUE(CapabilitiesOfArchiver(CapableArchiver()).utf8);
    EXPECT_EQ(ArchiverProbeCount(), before + 4) << "asked again";
    // The probe's output file does not outlive it.
    EXPECT_TRUE(TakeRunTempFiles().empty());
}

// The issue's case: an archive made by a capable archiver shows every name exactly, in the
// catalogue and the view, folders of any script included; names that differ only in their
// normalisation are two names.
TEST_F(UnicodeNames, ACapableArchiversListingShowsEveryNameExactly) {
    const std::wstring folder = work_.Path() + L"\u6863\u6848 \u0430\u0440\u0445\u0438\u0432\\"; // 档案 архив
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring archive = folder + L"\u041e\u0442\u0447\u0451\u0442\u044b.uha";
    const std::vector<std::wstring> names = {kOtchet, kBaogaoFolder + L"\\" + kBaogao, kGrin, kCafeComposed,
                                             kCafeDecomposed};
    MakeArchiveWith(CapableArchiver(), archive, work_.Path() + L"src\\", names);
    MakeForm();
    UHARCExePath = CapableArchiver();
    form_->OpenFileUHA(archive);
    EXPECT_TRUE(modals_.Shown().empty());
    EXPECT_EQ(CurrentOpenUHAFile, archive);
    std::vector<std::wstring> listed = CatalogueNames();
    std::sort(listed.begin(), listed.end());
    std::vector<std::wstring> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);

    std::vector<std::wstring> rows = Names();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], L"..");
    for (const std::wstring& name : {kBaogaoFolder, kOtchet, kGrin, kCafeComposed, kCafeDecomposed})
        EXPECT_EQ(std::count(rows.begin(), rows.end(), name), 1) << Utf8(name);
    EXPECT_EQ(rows.size(), 6u);
    form_->SetVisible(true);
    PumpFor(500);
    SaveWindowShot(form_->Handle(), L"unicode-archive-view.bmp");

    DoubleClick(kBaogaoFolder);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"..", kBaogao}));
}

// An archiver of the 8-bit contract: its listing is read as ever, "?" and all, and nothing of
// UTF-8 is guessed from its bytes.
TEST_F(UnicodeNames, AnEightBitArchiversListingReadsAsBefore) {
    const std::wstring archive = work_.Path() + L"old.uha";
    // The stand-in's archive: its names, one a line.
    WriteBytes(archive, Utf8(kOtchet) + "\r\n" + Utf8(kBaogao) + "\r\n" + Utf8(kResume) + "\r\n");
    MakeForm();
    UHARCExePath = EightBitArchiver();
    form_->OpenFileUHA(archive);
    EXPECT_TRUE(modals_.Shown().empty());
    EXPECT_EQ(CatalogueNames(), (std::vector<std::wstring>{L"?????.txt", L"??.txt", kResume}));
}

// The archiver file list: the code-page form byte for byte while every name fits (no probe needed
// then), UTF-8 with a mark for a capable archiver when one does not, and for an 8-bit archiver a
// refusal that names every such file, with nothing started.
TEST_F(UnicodeNames, TheFileListTakesTheFormTheNamesAndTheArchiverAllow) {
    ShowMainWindow();
    UHARCExePath = CapableArchiver();
    unsigned probes = ArchiverProbeCount();
    EXPECT_TRUE(AddFromSelectionList({L"a.txt", kResume}, L"fits.uha"));
    EXPECT_EQ(ReadBytes(FileListTemp), "\"a.txt\"\r\n\"r\xE9sum\xE9.txt\"\r\n");
    EXPECT_EQ(ArchiverProbeCount(), probes) << "the archiver was asked without need";

    EXPECT_TRUE(AddFromSelectionList({kOtchet, L"a.txt", kBaogao}, L"mixed.uha"));
    EXPECT_EQ(ReadBytes(FileListTemp),
              kMark + "\"a.txt\"\r\n\"" + Utf8(kOtchet) + "\"\r\n\"" + Utf8(kBaogao) + "\"\r\n");
    EXPECT_TRUE(modals_.Shown().empty());

    UHARCExePath = EightBitArchiver();
    EXPECT_FALSE(AddFromSelectionList({kOtchet, L"a.txt", kBaogao}, L"refused.uha"));
    ASSERT_EQ(modals_.Shown().size(), 1u);
    const std::wstring& told = modals_.Shown()[0].text;
    EXPECT_NE(told.find(L"\"" + kOtchet + L"\""), std::wstring::npos);
    EXPECT_NE(told.find(L"\"" + kBaogao + L"\""), std::wstring::npos);
    EXPECT_EQ(told.find(L"a.txt"), std::wstring::npos);
    EXPECT_EQ(told.find(L"system code page"), told.rfind(L"system code page"));
    EXPECT_FALSE(Exists(work_.Path() + L"refused.uha"));
    EXPECT_FALSE(Exists(work_.Path() + L"refused.uha.cmd")) << "the archiver was started";
}

// A whole add under -AddToName with the capable archiver, the archive itself named outside the
// code page; the progress window shows the names as they are. Then an extraction into a folder
// named outside the code page writes them there.
// Add Selected under -AddToName with these names selected in work_, through the progress window;
// the labels it showed.
std::vector<std::wstring> AddUnderTheSwitch(TempFolder& work, std::unique_ptr<TFormMain>& form,
                                            const std::wstring& archiver, const std::vector<std::wstring>& names,
                                            const std::wstring& archiveName, bool& timedOut) {
    std::string list = kMark;
    for (const std::wstring& name : names) {
        MakeFileWithFolders(work.Path(), name);
        list += Utf8(work.Path() + name) + "\r\n";
    }
    list += Utf8(archiveName) + "\r\n";
    WriteBytes(work.Path() + L"selection.tmp", list);
    UHARCExePath = archiver;
    SetProgramArguments({work.Path() + L"selection.tmp", L"-AddToName"});
    std::vector<std::wstring> labels;
    ModalScript watch([] {
        if (FormProgress && !FormProgress->Closed())
            FormProgress->FormClose();
    });
    watch.Watch([&] {
        if (FormProgress && !FormProgress->Closed())
            labels.push_back(FormProgress->Label1.Text());
    });
    watch.Start(30000);
    form->mnuAddSelectedClick();
    watch.Stop();
    SetProgramArguments({});
    timedOut = watch.TimedOut();
    return labels;
}

const std::vector<std::wstring> kRoundTripNames = {kOtchet, kBaogao, kGrin, kCafeComposed, kCafeDecomposed, L"a.txt"};
const std::wstring kArchiveName = L"\u041e\u0442\u0447\u0451\u0442\u044b \u62a5\u544a.uha";

TEST_F(UnicodeNames, ProgressLabelsShowNamesExactly) {
    ShowMainWindow();
    bool timedOut = false;
    std::vector<std::wstring> labels =
        AddUnderTheSwitch(work_, form_, PacedArchiver(), kRoundTripNames, kArchiveName, timedOut);
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(modals_.Shown().empty());
    bool shownExactly = std::any_of(labels.begin(), labels.end(), [&](const std::wstring& label) {
        return std::any_of(kRoundTripNames.begin(), kRoundTripNames.end(),
                           [&](const std::wstring& name) { return name != L"a.txt" && label.find(name) == 0; });
    });
    std::string seen;
    for (const std::wstring& label : labels)
        seen += Utf8(label) + "|";
    EXPECT_TRUE(shownExactly) << "no progress line showed a name: " << seen;
    for (const std::wstring& label : labels)
        EXPECT_EQ(label.find(L'?'), std::wstring::npos) << Utf8(label);
}

TEST_F(UnicodeNames, AddAndExtractCarryEveryNameAndPath) {
    const std::vector<std::wstring>& names = kRoundTripNames;
    ShowMainWindow();
    bool timedOut = false;
    std::vector<std::wstring> labels =
        AddUnderTheSwitch(work_, form_, CapableArchiver(), names, kArchiveName, timedOut);
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(modals_.Shown().empty());
    const std::wstring archive = work_.Path() + kArchiveName;
    ASSERT_TRUE(Exists(archive));
    for (const std::wstring& label : labels)
        EXPECT_EQ(label.find(L'?'), std::wstring::npos) << Utf8(label);
    ResetJobState();
    form_.reset();
    DrainQuit();

    const std::wstring destination = work_.Path() + L"\u89e3\u538b \u0432\u044b\u0445\u043e\u0434\\";
    ASSERT_TRUE(CreateDirectoryW(destination.c_str(), nullptr));
    ShowMainWindow();
    UHARCExePath = CapableArchiver();
    std::optional<ArchiverCommand> extract = ExtractCommand(L"", destination, archive, false, L"");
    ASSERT_TRUE(extract);
    ModalScript rescue([] {
        if (FormProgress && !FormProgress->Closed())
            FormProgress->FormClose();
    });
    rescue.Start(30000);
    RunArchiverJob(1, extract->text, ppNormal);
    rescue.Stop();
    EXPECT_TRUE(modals_.Shown().empty());
    for (const std::wstring& name : names)
        EXPECT_EQ(ReadBytes(destination + name), "x") << Utf8(name);
}

// Every archiver job starts with UHARC_UTF8=1 (the listing and the probe do too: the capable
// archiver above answers with its mark only then). The scripted child prints the variable's value
// as part of a status line.
TEST_F(UnicodeNames, EveryJobStartsTheArchiverWithTheVariable) {
    ShowMainWindow();
    UHARCExePath = TestDir() + L"child_script.exe";
    ModalScript rescue([] {
        if (FormProgress && !FormProgress->Closed())
            FormProgress->FormClose();
    });
    rescue.Start(20000);
    RunArchiverJob(2, L" " + Quote(L"out:Using ") + L" env:UHARC_UTF8 out:Completed\\r\\n", ppNormal);
    rescue.Stop();
    ASSERT_TRUE(FormProgress);
    EXPECT_EQ(FormProgress->StatusBar1.PanelText(0), L"Using UHARC_UTF8=1");
    EXPECT_EQ(FormProgress->Label1.Text().substr(0, 9), L"Completed");
}

} // namespace
