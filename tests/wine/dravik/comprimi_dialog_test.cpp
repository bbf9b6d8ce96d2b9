// The compression dialog in-process: its controls and defaults, the command it shows, the saved
// default and its password, the save dialog and OK's questions through the modal seam, and real
// jobs of our archiver started from OK and read back with it.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <deque>
#include <functional>
#include <optional>

#include "core/ArchiverCommands.h"
#include "core/DatiComuni.h"
#include "jobs/Redirect_win.h"
#include "core/FunzioniGenerali_win.h"
#include "core/ModalSeam_win.h"
#include "core/Settings_win.h"
#include "jobs/TFormComprimiUnit_win.h"
#include "jobs/TFormProgressUnit_win.h"
#include "mainwindow/TFormMainUnit_win.h"
#include "ui/XPTheme_win.h"
#include "wine/support/ScreenShot.h"
#include "wine/support/DravikFormTest.h"
#include "wine/support/JobScript.h"
#include "wine/support/ModalScript.h"
#include "wine/support/ScriptedModals.h"
#include "wine/support/Screenshots.h"
#include "wine/support/WineTest.h"
#include "wine/uharc/UharcHarness.h"

using namespace winetest;

namespace {

const wchar_t kDefaultStatus[] = L"CommandLine : a -r+ -ed- -pr -m2 -mm+ -md+ -md4096";
const wchar_t kHiddenStatus[] = L"Unable To Show CommandLine Due To PASSWORD!";

using Script = JobScript;

void Click(const ui::Window& control) {
    control.Send(BM_CLICK);
}

// Picks an item of a drop-down list as the user does: the selection, then its notification.
void Choose(const ui::Window& list, int item) {
    list.Send(CB_SETCURSEL, static_cast<WPARAM>(item));
    SendMessageW(GetParent(list.Handle()), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list.Handle()), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list.Handle()));
}

std::wstring Item(const ui::Window& list, int item) {
    std::wstring text(static_cast<size_t>(list.Send(CB_GETLBTEXTLEN, static_cast<WPARAM>(item))) + 1, L'\0');
    list.Send(CB_GETLBTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(text.data()));
    text.resize(text.size() - 1);
    return text;
}

std::vector<std::wstring> Items(const ui::Window& list) {
    std::vector<std::wstring> items;
    for (int i = 0; i < static_cast<int>(list.Send(CB_GETCOUNT)); ++i)
        items.push_back(Item(list, i));
    return items;
}

// What the boxes showed, for a failure's message.
std::string ShownTexts(const ScriptedModals& modals) {
    std::string texts;
    for (const ModalRequest& request : modals.Shown())
        texts += testing::PrintToString(request.text) + "\n";
    return texts;
}

int Selected(const ui::Window& list) {
    return static_cast<int>(list.Send(CB_GETCURSEL));
}

// A control's place in its parent's client area.
RECT Placement(const ui::Window& control) {
    RECT rect = control.WindowRect();
    MapWindowPoints(nullptr, GetParent(control.Handle()), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Every value under the settings key, as raw bytes, with its type.
struct RawValue {
    std::wstring name;
    DWORD type = 0;
    std::string bytes;
};
std::vector<RawValue> RawValues(HKEY root) {
    std::vector<RawValue> values;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, L"Software\\Dravik", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return values;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD nameLength = 256;
        BYTE data[8192];
        DWORD size = sizeof data;
        RawValue value;
        if (RegEnumValueW(key, index, name, &nameLength, nullptr, &value.type, data, &size) != ERROR_SUCCESS)
            break;
        value.name.assign(name, nameLength);
        value.bytes.assign(reinterpret_cast<const char*>(data), size);
        values.push_back(value);
    }
    RegCloseKey(key);
    return values;
}

// Whether any value of the settings store holds text in clear: as UTF-16, UTF-8 or the ANSI code page.
bool RegistryHolds(const std::wstring& text) {
    std::string wide(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    std::string narrow[2];
    UINT pages[2] = {CP_UTF8, CP_ACP};
    for (int i = 0; i < 2; ++i) {
        int size =
            WideCharToMultiByte(pages[i], 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
        narrow[i].resize(static_cast<size_t>(size));
        WideCharToMultiByte(pages[i], 0, text.data(), static_cast<int>(text.size()), narrow[i].data(), size, nullptr,
                            nullptr);
    }
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        for (const RawValue& value : RawValues(root))
            for (const std::string& form : {wide, narrow[0], narrow[1]})
                if (value.bytes.find(form) != std::string::npos)
                    return true;
    return false;
}

class ComprimiDialogTest : public DravikFormTest {
protected:
    void SetUp() override {
        DravikFormTest::SetUp();
        if (!HasFatalFailure())
            ShowMainWindow();
        FileListTemp = work_.Path() + L"files.lst";
        UHARCExePath = BinDir() + L"UHARC.EXE";
    }

    // A new dialog as Add Selected makes it, not shown.
    TFormComprimi& NewDialog(const std::wstring& name = L"Photos.uha") {
        FormComprimi.reset();
        FormComprimi = std::make_unique<ui::Owned<TFormComprimi>>();
        EXPECT_TRUE(FormComprimi->Create());
        FormComprimi->edtSaveFileName.SetText(name);
        FormComprimi->SaveDialog1InitialDir = CurrentFilePath;
        FormComprimi->AggiornaCommandLine();
        return *FormComprimi;
    }

    // The items: a.txt, b.bin, Docs\letter.txt and Docs\sub\deep.txt, and a folder Music that is not
    // selected although it holds a file of a selected name.
    void PrepareItems() {
        std::string text;
        for (int i = 0; i < 40000; ++i)
            text += "line " + std::to_string(i * 7919 % 100003) + " of the sample\r\n";
        std::string binary;
        unsigned state = 12345;
        for (int i = 0; i < 150000; ++i) {
            state = state * 1103515245u + 12345u;
            binary += static_cast<char>(state >> 24);
        }
        CreateDirectoryW((work_.Path() + L"Docs").c_str(), nullptr);
        CreateDirectoryW((work_.Path() + L"Docs\\sub").c_str(), nullptr);
        CreateDirectoryW((work_.Path() + L"Music").c_str(), nullptr);
        WriteBytes(work_.Path() + L"a.txt", text);
        WriteBytes(work_.Path() + L"b.bin", binary);
        WriteBytes(work_.Path() + L"Docs\\letter.txt", "Dear reader,\r\nthe letter.\r\n");
        WriteBytes(work_.Path() + L"Docs\\sub\\deep.txt", std::string(5000, 'd'));
        WriteBytes(work_.Path() + L"Music\\a.txt", "not selected");
        WriteBytes(FileListTemp, "\"a.txt\"\r\n\"b.bin\"\r\n\"Docs\\*.*\"\r\n!\"Music\\*.*\"\r\n");
        expected_ = {{L"a.txt", text},
                     {L"b.bin", binary},
                     {L"Docs", "<dir>"},
                     {L"Docs\\sub", "<dir>"},
                     {L"Docs\\letter.txt", "Dear reader,\r\nthe letter.\r\n"},
                     {L"Docs\\sub\\deep.txt", std::string(5000, 'd')}};
    }

    // Extracts the archive with our archiver and compares every file byte for byte.
    void ExpectArchiveHoldsTheItems(const std::wstring& archive, const std::wstring& passwordSwitch) {
        uharctest::UharcRun list =
            uharctest::RunUharc(L"l -d2" + passwordSwitch + L" -y " + Quote(archive), work_.Path());
        ASSERT_EQ(list.exitCode, 0u) << list.out;
        for (const auto& [name, bytes] : expected_)
            if (bytes != "<dir>") {
                EXPECT_NE(list.out.find(std::string(name.begin(), name.end())), std::string::npos) << list.out;
            }
        EXPECT_EQ(list.out.find("Music"), std::string::npos) << list.out;
        const std::wstring out = work_.Path() + L"out";
        uharctest::UharcRun extract =
            uharctest::RunUharc(L"x -y" + passwordSwitch + L" -t" + Quote(out) + L" " + Quote(archive), work_.Path());
        ASSERT_EQ(extract.exitCode, 0u) << extract.out;
        EXPECT_EQ(uharctest::Snapshot(out + L"\\"), expected_);
        RemoveTree(out);
    }

    std::map<std::wstring, std::string> expected_;
};

TEST_F(ComprimiDialogTest, ControlsCaptionsItemsAndDefaults) {
    DravikControls version6; // the controls as Dravik.exe gets them, for the pictures
    TFormComprimi& form = NewDialog();
    EXPECT_EQ(form.Text(), L"Archive Selected Files");
    LONG_PTR style = GetWindowLongPtrW(form.Handle(), GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    // Tahoma 8 point.
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(form.ComboBox2.Send(WM_GETFONT)), sizeof font, &font);
    EXPECT_STREQ(font.lfFaceName, L"Tahoma");
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(font.lfHeight, -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72));
    ReleaseDC(nullptr, screen);

    EXPECT_EQ(form.PageControl1.Send(TCM_GETITEMCOUNT), 2);
    EXPECT_EQ(form.ActivePage(), 0);
    struct Caption {
        const ui::Window* control;
        const wchar_t* text;
    };
    for (const Caption& c :
         {Caption{&form.Label1, L"Save Archive To :"}, Caption{&form.btnSfoglia, L"Browse"},
          Caption{&form.RadioButton1, L"Create Archive and Add Files"},
          Caption{&form.RadioButton2, L"Create Archive and Move Files"},
          Caption{&form.CheckBox3, L"Include Subdirectories"}, Caption{&form.CheckBox4, L"Store Empty Directories"},
          Caption{&form.CheckBox1, L"Multimedia Compression"}, Caption{&form.CheckBox2, L"Dictionary"},
          Caption{&form.btnDefault, L"Default"}, Caption{&form.Button1, L"Save Settings"},
          Caption{&form.CheckBox6, L""}, Caption{&form.CheckBox5, L"Show Password"}, Caption{&form.btnOk, L"OK"},
          Caption{&form.btnCancel, L"Cancel"}, Caption{&form.GroupBox1, L"Options"},
          Caption{&form.GroupBox2, L"Compression"}, Caption{&form.GroupBox3, L"Priority Class"},
          Caption{&form.GroupBox4, L"      Password"}})
        EXPECT_EQ(c.control->Text(), c.text);
    using Texts = std::vector<std::wstring>;
    EXPECT_EQ(Items(form.ComboBox3), (Texts{L"No Pathnames", L"Relative PathNames", L"Full Pathnames"}));
    EXPECT_EQ(Items(form.ComboBox2), (Texts{L"Store (None)", L"ALZ-1 (Fast)", L"ALZ-2 (Normal)", L"ALZ-3 (Best)",
                                            L"PPM (Best-Text Optimized)", L"LZP (Fast)"}));
    EXPECT_EQ(Items(form.ComboBox1), (Texts{L"1024", L"2048", L"4096", L"8192", L"16384", L"32768"}));
    EXPECT_EQ(Items(form.ComboBox4), (Texts{L"Idle", L"Normal", L"High", L"RealTime"}));

    // The defaults, and the command they give.
    EXPECT_TRUE(form.RadioButton1.Checked());
    EXPECT_FALSE(form.RadioButton2.Checked());
    EXPECT_TRUE(form.CheckBox3.Checked());
    EXPECT_FALSE(form.CheckBox4.Checked());
    EXPECT_FALSE(IsWindowVisible(form.CheckBox4.Handle()));
    EXPECT_EQ(Selected(form.ComboBox3), 1);
    EXPECT_EQ(Selected(form.ComboBox2), 2);
    EXPECT_TRUE(form.CheckBox1.Checked());
    EXPECT_TRUE(form.CheckBox2.Checked());
    EXPECT_TRUE(form.ComboBox1.Enabled());
    EXPECT_EQ(Selected(form.ComboBox1), 2);
    EXPECT_EQ(Selected(form.ComboBox4), 0);
    EXPECT_FALSE(form.CheckBox6.Checked());
    EXPECT_FALSE(form.MaskEdit1.Enabled());
    EXPECT_TRUE(GetWindowLongPtrW(form.MaskEdit1.Handle(), GWL_STYLE) & ES_PASSWORD);
    EXPECT_EQ(form.MaskEdit1.Send(EM_GETPASSWORDCHAR), L'*');
    EXPECT_FALSE(form.CheckBox5.Checked());
    EXPECT_EQ(form.StatusBar1.PanelText(0), kDefaultStatus);
    EXPECT_EQ(AddCommandLine, L"a -r+ -ed- -pr -m2 -mm+ -md+ -md4096");

    // The group captions: blue on the "Basic" tab, black on the "Advanced" one.
    HDC dc = GetDC(form.Handle());
    for (auto [group, colour] : {std::pair{&form.GroupBox1, RGB(0, 0, 255)}, std::pair{&form.GroupBox2, RGB(0, 0, 255)},
                                 std::pair{&form.GroupBox3, RGB(0, 0, 0)}, std::pair{&form.GroupBox4, RGB(0, 0, 0)}}) {
        SetTextColor(dc, RGB(1, 2, 3));
        form.Send(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(group->Handle()));
        EXPECT_EQ(GetTextColor(dc), colour) << group->Text().c_str();
    }
    ReleaseDC(form.Handle(), dc);

    // The password box lies on its group's frame, in the room the caption's blanks leave.
    RECT box = Placement(form.CheckBox6);
    RECT group = Placement(form.GroupBox4);
    EXPECT_LE(box.top, group.top + 6);
    EXPECT_GE(box.bottom, group.top + 7);
    EXPECT_GT(box.left, group.left);
    SIZE blanks{};
    HDC formDc = GetDC(form.GroupBox4.Handle());
    HGDIOBJ old = SelectObject(formDc, reinterpret_cast<HFONT>(form.GroupBox4.Send(WM_GETFONT)));
    GetTextExtentPoint32W(formDc, L"      ", 6, &blanks);
    SelectObject(formDc, old);
    ReleaseDC(form.GroupBox4.Handle(), formDc);
    EXPECT_LE(box.right, group.left + 8 + blanks.cx + 2);

    // Each tab shows its own controls only.
    form.SetVisible(true);
    SaveWindowShot(form.Handle(), L"comprimi-basic.bmp");
    EXPECT_TRUE(IsWindowVisible(form.ComboBox2.Handle()));
    EXPECT_FALSE(IsWindowVisible(form.ComboBox4.Handle()));
    TabCtrl_SetCurFocus(form.PageControl1.Handle(), 1);
    EXPECT_EQ(form.ActivePage(), 1);
    EXPECT_FALSE(IsWindowVisible(form.ComboBox2.Handle()));
    EXPECT_TRUE(IsWindowVisible(form.ComboBox4.Handle()));
    EXPECT_TRUE(IsWindowVisible(form.CheckBox6.Handle()));
    EXPECT_FALSE(IsWindowVisible(form.CheckBox4.Handle()));
    SaveWindowShot(form.Handle(), L"comprimi-advanced.bmp");
    form.CheckBox6.Send(BM_CLICK);
    form.MaskEdit1.SetText(L"secret");
    SaveWindowShot(form.Handle(), L"comprimi-advanced-password.bmp");
    // A new dialog opens on "Basic".
    EXPECT_EQ(NewDialog().ActivePage(), 0);
}

// Every item of every drop-down list fits the list's text field with room on both sides, so none
// runs into the arrow; a widened list stays inside its group and clear of the controls beside it.
TEST_F(ComprimiDialogTest, EveryDropDownShowsItsLongestItemClearOfTheArrow) {
    DravikControls version6;
    TFormComprimi& form = NewDialog();
    struct List {
        const ui::Window* list;
        const ui::Window* group;
        const char* name;
    };
    for (const List& l :
         {List{&form.ComboBox3, &form.GroupBox1, "ComboBox3"}, List{&form.ComboBox2, &form.GroupBox2, "ComboBox2"},
          List{&form.ComboBox1, &form.GroupBox2, "ComboBox1"}, List{&form.ComboBox4, &form.GroupBox3, "ComboBox4"}}) {
        SCOPED_TRACE(l.name);
        COMBOBOXINFO info{};
        info.cbSize = sizeof(info);
        ASSERT_TRUE(GetComboBoxInfo(l.list->Handle(), &info));
        // A list draws its text a few pixels into the field; as many again keep it off the arrow.
        for (const std::wstring& item : Items(*l.list))
            EXPECT_LE(TextWidth(l.list->Handle(), item) + 6, info.rcItem.right - info.rcItem.left)
                << testing::PrintToString(item);
        EXPECT_LE(info.rcItem.right, info.rcButton.left);
        RECT place = Placement(*l.list);
        RECT group = Placement(*l.group);
        EXPECT_GT(place.left, group.left);
        EXPECT_LT(place.right, group.right);
    }
    // "Relative PathNames" beside the verbs: clear of the text on its row.
    RECT paths = Placement(form.ComboBox3);
    for (const ui::Window* radio : {&form.RadioButton1, &form.RadioButton2}) {
        RECT row = Placement(*radio);
        if (row.top >= paths.bottom || row.bottom <= paths.top)
            continue;
        // The button's circle and its gap come before the text.
        EXPECT_LT(row.left + GetSystemMetrics(SM_CXMENUCHECK) + 4 + TextWidth(radio->Handle(), radio->Text()),
                  paths.left)
            << testing::PrintToString(radio->Text());
    }
    Choose(form.ComboBox3, 1);
    form.SetVisible(true);
    SaveWindowShot(form.Handle(), L"comprimi-path-names.bmp");
}

TEST_F(ComprimiDialogTest, OptionsDriveTheCommandAndShowPasswordDefault) {
    TFormComprimi& form = NewDialog();
    Click(form.RadioButton2);
    EXPECT_EQ(form.StatusBar1.PanelText(0), L"CommandLine : m -r+ -ed- -pr -m2 -mm+ -md+ -md4096");
    Click(form.CheckBox3);
    Choose(form.ComboBox3, 2);
    Choose(form.ComboBox2, 4);
    Click(form.CheckBox1);
    Choose(form.ComboBox1, 3);
    EXPECT_EQ(AddCommandLine, L"m -r- -ed- -pf -mx -mm- -md+ -md8192");
    // "Dictionary" off disables the size list; on enables it again.
    Click(form.CheckBox2);
    EXPECT_FALSE(form.ComboBox1.Enabled());
    EXPECT_EQ(AddCommandLine, L"m -r- -ed- -pf -mx -mm- -md-");
    Click(form.CheckBox2);
    EXPECT_TRUE(form.ComboBox1.Enabled());
    EXPECT_EQ(AddCommandLine, L"m -r- -ed- -pf -mx -mm- -md+ -md8192");

    // The password box enables the edit and hides the command, also while the password is empty.
    Click(form.CheckBox6);
    EXPECT_TRUE(form.MaskEdit1.Enabled());
    EXPECT_EQ(form.StatusBar1.PanelText(0), kHiddenStatus);
    EXPECT_EQ(AddCommandLine, L"m -r- -ed- -pf -mx -mm- -md+ -md8192");
    form.MaskEdit1.SetText(L"pa ss");
    EXPECT_EQ(AddCommandLine, L"m -r- -ed- -pf -mx -mm- -md+ -md8192 -pw\"pa ss\"");
    EXPECT_EQ(form.StatusBar1.PanelText(0), kHiddenStatus);

    // "Show Password" shows it in clear in its box, never in the status bar.
    Click(form.CheckBox5);
    EXPECT_EQ(form.MaskEdit1.Send(EM_GETPASSWORDCHAR), 0);
    EXPECT_EQ(form.StatusBar1.PanelText(0), kHiddenStatus);
    Choose(form.ComboBox4, 2);
    EXPECT_EQ(form.StatusBar1.PanelText(0), kHiddenStatus);
    Click(form.CheckBox5);
    EXPECT_EQ(form.MaskEdit1.Send(EM_GETPASSWORDCHAR), L'*');
    Click(form.RadioButton1);
    EXPECT_EQ(form.StatusBar1.PanelText(0), kHiddenStatus);
    // Unchecked, the password is not used and the edit is disabled.
    Click(form.CheckBox6);
    EXPECT_FALSE(form.MaskEdit1.Enabled());
    EXPECT_EQ(form.StatusBar1.PanelText(0), L"CommandLine : a -r- -ed- -pf -mx -mm- -md+ -md8192");

    // "Default" puts every control back and leaves the saved default alone.
    Click(form.CheckBox6);
    Click(form.CheckBox2);
    Click(form.btnDefault);
    EXPECT_TRUE(form.RadioButton1.Checked());
    EXPECT_TRUE(form.CheckBox3.Checked());
    EXPECT_EQ(Selected(form.ComboBox3), 1);
    EXPECT_EQ(Selected(form.ComboBox2), 2);
    EXPECT_TRUE(form.CheckBox1.Checked());
    EXPECT_TRUE(form.CheckBox2.Checked());
    EXPECT_TRUE(form.ComboBox1.Enabled());
    EXPECT_EQ(Selected(form.ComboBox1), 2);
    EXPECT_EQ(Selected(form.ComboBox4), 0);
    EXPECT_FALSE(form.CheckBox6.Checked());
    EXPECT_FALSE(form.MaskEdit1.Enabled());
    EXPECT_EQ(form.MaskEdit1.Text(), L"");
    EXPECT_FALSE(form.CheckBox5.Checked());
    EXPECT_EQ(form.MaskEdit1.Send(EM_GETPASSWORDCHAR), L'*');
    EXPECT_EQ(form.StatusBar1.PanelText(0), kDefaultStatus);
    EXPECT_TRUE(ReadSetting(L"CommandLine").empty());

    // A password the archiver could not receive: the panel says so and nothing starts.
    Click(form.CheckBox6);
    Click(form.CheckBox5);
    form.MaskEdit1.SetText(L"say \"hi\"");
    EXPECT_EQ(form.StatusBar1.PanelText(0), kPasswordWithQuoteMessage);
    Click(form.btnOk);
    Click(form.Button1);
    ASSERT_EQ(modals_.Shown().size(), 2u);
    EXPECT_EQ(modals_.Shown()[0].kind, ModalKind::ErrorBox);
    EXPECT_EQ(modals_.Shown()[0].text, kPasswordWithQuoteMessage);
    EXPECT_EQ(modals_.Shown()[1].text, kPasswordWithQuoteMessage);
    EXPECT_FALSE(CurrentRedirector);
    EXPECT_TRUE(ReadSetting(L"CommandLine").empty());
}

TEST_F(ComprimiDialogTest, SaveSettingsRestoresInANewDialogWithoutThePasswordInClear) {
    // Awkward passwords: a trailing backslash, blanks, percent signs, non-ASCII letters.
    const std::wstring passwords[] = {L"ends with\\", L" 100% %TEMP% ", L"r\u00e9sum\u00e9 \u00fcber\\\\"};
    for (const std::wstring& password : passwords) {
        SCOPED_TRACE(testing::PrintToString(password));
        ClearDravikSettings();
        modals_.Clear();
        TFormComprimi* form = &NewDialog();
        Click(form->RadioButton2);
        Click(form->CheckBox3);
        Choose(form->ComboBox3, 0);
        Choose(form->ComboBox2, 0);
        Click(form->CheckBox1);
        Click(form->CheckBox2);
        Choose(form->ComboBox4, 2);
        Click(form->CheckBox6);
        form->MaskEdit1.SetText(password);
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            Click(form->Button1);
            ASSERT_EQ(modals_.Shown().size(), static_cast<size_t>(round + 1));
            EXPECT_EQ(modals_.Shown().back().kind, ModalKind::InfoBox);
            EXPECT_EQ(modals_.Shown().back().text, L"Command Line Saved! Now It is the Default One!");

            // The registry: the option line in "CommandLine", the password only as a protected blob.
            std::vector<RawValue> values = RawValues(HKEY_CURRENT_USER);
            ASSERT_EQ(values.size(), 2u);
            for (const RawValue& value : values) {
                if (value.name == L"CommandLine") {
                    EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ));
                    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(value.bytes.data())),
                              L"m -r- -ed- -p- -m0 -mm- -md-");
                } else {
                    EXPECT_EQ(value.name, L"CommandLinePassword");
                    EXPECT_EQ(value.type, static_cast<DWORD>(REG_BINARY));
                }
            }
            EXPECT_FALSE(RegistryHolds(password));

            // A new dialog restores every saved option; priority and "Show Password" are not saved.
            form = &NewDialog();
            EXPECT_TRUE(form->RadioButton2.Checked());
            EXPECT_FALSE(form->RadioButton1.Checked());
            EXPECT_FALSE(form->CheckBox3.Checked());
            EXPECT_EQ(Selected(form->ComboBox3), 0);
            EXPECT_EQ(Selected(form->ComboBox2), 0);
            EXPECT_FALSE(form->CheckBox1.Checked());
            EXPECT_FALSE(form->CheckBox2.Checked());
            EXPECT_FALSE(form->ComboBox1.Enabled());
            EXPECT_EQ(Selected(form->ComboBox1), 2);
            EXPECT_EQ(Selected(form->ComboBox4), 0);
            EXPECT_TRUE(form->CheckBox6.Checked());
            EXPECT_TRUE(form->MaskEdit1.Enabled());
            EXPECT_EQ(form->MaskEdit1.Text(), password);
            EXPECT_EQ(form->MaskEdit1.Send(EM_GETPASSWORDCHAR), L'*');
            EXPECT_EQ(form->StatusBar1.PanelText(0), kHiddenStatus);
            EXPECT_EQ(AddCommandLine, L"m -r- -ed- -p- -m0 -mm- -md- " + *PasswordSwitch(password));
        }
        // Without a password nothing protected is kept.
        Click(form->CheckBox6);
        Click(form->Button1);
        EXPECT_EQ(RawValues(HKEY_CURRENT_USER).size(), 1u);
        EXPECT_FALSE(NewDialog().CheckBox6.Checked());
    }
}

TEST_F(ComprimiDialogTest, OkAsksItsThreeQuestionsAndARefusalStartsNothing) {
    // A bare name that exists only in the working folder is an existing archive.
    WriteBytes(work_.Path() + L"exists.uha", "old archive");
    TFormComprimi& form = NewDialog(L"exists.uha");
    Choose(form.ComboBox1, 5);
    Click(form.CheckBox2); // the size list alone decides the question
    Choose(form.ComboBox4, 3);
    modals_.Answer(false);                           // No to overwriting
    modals_.Answer(true).Answer(false);              // Yes, Cancel the dictionary
    modals_.Answer(true).Answer(true).Answer(false); // Yes, OK, Cancel RealTime
    for (int refused = 1; refused <= 3; ++refused) {
        Click(form.btnOk);
        EXPECT_FALSE(form.Closed());
        EXPECT_FALSE(CurrentRedirector);
        EXPECT_FALSE(FormProgress);
        EXPECT_TRUE(NewUHAFile.empty());
    }
    const ModalRequest expected[] = {
        {ModalKind::AskYesNo, L"Dravik", L"File Already Exists! Overwrite?", L""},
        {ModalKind::AskYesNo, L"Dravik", L"File Already Exists! Overwrite?", L""},
        {ModalKind::AskOkCancel, L"Dravik", L"Large Dictionary Selected, A Lot Of RAM will be used!! Continue?", L""},
        {ModalKind::AskYesNo, L"Dravik", L"File Already Exists! Overwrite?", L""},
        {ModalKind::AskOkCancel, L"Dravik", L"Large Dictionary Selected, A Lot Of RAM will be used!! Continue?", L""},
        {ModalKind::AskOkCancel, L"Dravik", L"RealTime Priority Selected, Windows Could Crash!! Continue?", L""},
    };
    ASSERT_EQ(modals_.Shown().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(modals_.Shown()[i].kind, expected[i].kind) << i;
        EXPECT_EQ(modals_.Shown()[i].text, expected[i].text) << i;
    }
    EXPECT_EQ(ReadBytes(work_.Path() + L"exists.uha"), "old archive");

    // A new name, a small dictionary and Normal: no question at all (the archiver cannot start here).
    modals_.Clear();
    UHARCExePath = work_.Path() + L"missing\\UHARC.EXE";
    form.edtSaveFileName.SetText(L"new.uha");
    Choose(form.ComboBox1, 3);
    Choose(form.ComboBox4, 1);
    form.SetVisible(true);
    Click(form.btnOk);
    // The start's failure reaches the general error box; the dialog stays open, the main window shown.
    ASSERT_EQ(modals_.Shown().size(), 1u);
    EXPECT_EQ(modals_.Shown()[0].kind, ModalKind::ApplicationError);
    EXPECT_NE(modals_.Shown()[0].text.find(L"Error creating process"), std::wstring::npos);
    EXPECT_FALSE(form.Closed());
    EXPECT_TRUE(IsWindowVisible(form.Handle()));
    EXPECT_TRUE(IsWindowVisible(form_->Handle()));
}

// A name Windows cannot make is refused at OK with a message naming the problem, before any
// question (a device name once passed for an existing archive): nothing starts, nothing is
// written, the dialog stays open.
TEST_F(ComprimiDialogTest, OkRefusesANameWindowsCannotMakeBeforeAnythingRuns) {
    UHARCExePath = work_.Path() + L"missing\\UHARC.EXE"; // a start would show its own failure
    TFormComprimi& form = NewDialog();
    struct Case {
        const wchar_t* name;
        std::wstring message;
    };
    const Case cases[] = {
        {L"a<b.uha", L"An archive name cannot contain a less-than sign (<). Please choose another one."},
        {L"a>b.uha", L"An archive name cannot contain a greater-than sign (>). Please choose another one."},
        {L"a|b.uha", L"An archive name cannot contain a vertical bar (|). Please choose another one."},
        {L"a?b.uha", L"An archive name cannot contain a question mark (?). Please choose another one."},
        {L"a*b.uha", L"An archive name cannot contain an asterisk (*). Please choose another one."},
        {L"a\"b.uha", L"An archive name cannot contain a double quote (\"). Please choose another one."},
        {L"CON.uha", L"CON.uha cannot be used: Windows keeps the name CON for a device. Please choose another one."},
        {L"nul.txt", L"nul.txt cannot be used: Windows keeps the name NUL for a device. Please choose another one."},
        {L"Com7.UHA", L"Com7.UHA cannot be used: Windows keeps the name COM7 for a device. Please choose another one."},
        {L"prn ..", L"prn .. cannot be used: Windows keeps the name PRN for a device. Please choose another one."},
        {L"Sub\\aux\\a.uha",
         L"aux cannot be used: Windows keeps the name AUX for a device. Please choose another one."},
        {L"", L"Please enter a name for the archive."},
        {L"Docs\\", L"Docs\\ names a folder, not an archive. Please add the archive's name."},
    };
    const std::map<std::wstring, std::string> before = uharctest::Snapshot(work_.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        modals_.Clear();
        form.edtSaveFileName.SetText(c.name);
        Click(form.btnOk);
        ASSERT_EQ(modals_.Shown().size(), 1u) << ShownTexts(modals_);
        EXPECT_EQ(modals_.Shown()[0].kind, ModalKind::ErrorBox);
        EXPECT_EQ(modals_.Shown()[0].text, c.message);
        EXPECT_FALSE(form.Closed());
        EXPECT_FALSE(CurrentRedirector);
        EXPECT_FALSE(FormProgress);
        EXPECT_TRUE(NewUHAFile.empty());
    }
    EXPECT_EQ(uharctest::Snapshot(work_.Path()), before);
}

// A folder that does not exist is offered to be made: No returns to the dialog with nothing made;
// Yes makes it with its parents and the job goes on into it.
TEST_F(ComprimiDialogTest, OkOffersToMakeAMissingFolderAndGoesOnWhenAgreed) {
    PrepareItems();
    TFormComprimi& form = NewDialog(L"New\\Deeper\\made.uha");
    const std::wstring question = L"The folder " + work_.Path() + L"New\\Deeper does not exist. Create it?";
    modals_.Answer(false);
    Click(form.btnOk);
    ASSERT_EQ(modals_.Shown().size(), 1u) << ShownTexts(modals_);
    EXPECT_EQ(modals_.Shown()[0].kind, ModalKind::AskYesNo);
    EXPECT_EQ(modals_.Shown()[0].text, question);
    EXPECT_FALSE(form.Closed());
    EXPECT_FALSE(CurrentRedirector);
    EXPECT_FALSE(Exists(work_.Path() + L"New"));

    modals_.Clear();
    modals_.Answer(true);
    form.SetVisible(true);
    Click(form.btnOk);
    ASSERT_EQ(modals_.Shown().size(), 1u) << ShownTexts(modals_);
    EXPECT_EQ(modals_.Shown()[0].text, question);
    ASSERT_TRUE(FormProgress);
    EXPECT_TRUE(FormProgress->Closed());
    EXPECT_TRUE(form.Closed());
    const std::wstring archive = work_.Path() + L"New\\Deeper\\made.uha";
    EXPECT_EQ(NewUHAFile, archive);
    ASSERT_TRUE(winetest::Exists(archive));
    ExpectArchiveHoldsTheItems(archive, L"");
}

// A destination the archive cannot be written to is said at OK, naming the folder or the file and
// the system's reason, before anything runs; the probe leaves nothing behind.
TEST_F(ComprimiDialogTest, OkReportsADestinationThatCannotBeWritten) {
    UHARCExePath = work_.Path() + L"missing\\UHARC.EXE";
    CreateDirectoryW((work_.Path() + L"Docs.uha").c_str(), nullptr);
    WriteBytes(work_.Path() + L"file", "a file where a folder is asked for");
    WriteBytes(work_.Path() + L"old.uha", "old archive");
    ASSERT_TRUE(SetFileAttributesW((work_.Path() + L"old.uha").c_str(), FILE_ATTRIBUTE_READONLY));
    const std::map<std::wstring, std::string> before = uharctest::Snapshot(work_.Path());
    struct Case {
        const wchar_t* name;
        bool agreeToCreate;   // the folder question comes first and is answered Yes
        std::wstring message; // a text ending in "*" is matched up to it
    };
    const Case cases[] = {
        {L"Z:\\proc\\a.uha", false, L"Cannot write into the folder Z:\\proc: *"},
        {L"Docs.uha", false, work_.Path() + L"Docs.uha is a folder, not an archive. Please choose another name."},
        {L"file\\a.uha", true, L"Cannot create the folder " + work_.Path() + L"file: *"},
        {L"old.uha", false, L"Cannot write to the archive " + work_.Path() + L"old.uha: *"},
    };
    TFormComprimi& form = NewDialog();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        modals_.Clear();
        if (c.agreeToCreate)
            modals_.Answer(true);
        form.edtSaveFileName.SetText(c.name);
        Click(form.btnOk);
        ASSERT_EQ(modals_.Shown().size(), c.agreeToCreate ? 2u : 1u) << ShownTexts(modals_);
        const ModalRequest& shown = modals_.Shown().back();
        EXPECT_EQ(shown.kind, ModalKind::ErrorBox);
        if (c.message.ends_with(L"*")) {
            EXPECT_EQ(shown.text.substr(0, c.message.size() - 1), c.message.substr(0, c.message.size() - 1))
                << ShownTexts(modals_);
            EXPECT_GT(shown.text.size(), c.message.size()) << ShownTexts(modals_);
        } else {
            EXPECT_EQ(shown.text, c.message);
        }
        EXPECT_FALSE(form.Closed());
        EXPECT_FALSE(CurrentRedirector);
        EXPECT_TRUE(NewUHAFile.empty());
    }
    EXPECT_EQ(uharctest::Snapshot(work_.Path()), before);
    SetFileAttributesW((work_.Path() + L"old.uha").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(ComprimiDialogTest, BrowseOpensTheSaveDialogInTheRightFolder) {
    TFormComprimi& form = NewDialog(L"Photos.uha");
    // A bare name: the caller's folder.
    modals_.Answer(false);
    Click(form.btnSfoglia);
    ASSERT_EQ(modals_.Shown().size(), 1u);
    EXPECT_EQ(modals_.Shown()[0].kind, ModalKind::SaveDialog);
    EXPECT_EQ(modals_.Shown()[0].caption, L"Save Archive To ...");
    EXPECT_EQ(modals_.Shown()[0].text, L"UHA Archives|*.uha");
    EXPECT_EQ(modals_.Shown()[0].value, work_.Path() + L"Photos.uha");
    EXPECT_EQ(form.edtSaveFileName.Text(), L"Photos.uha"); // cancelled: unchanged

    // A chosen path fills the field; its folder is where the next browse opens.
    modals_.Answer(true, L"D:\\Saves\\holiday.uha").Answer(false);
    Click(form.btnSfoglia);
    EXPECT_EQ(form.edtSaveFileName.Text(), L"D:\\Saves\\holiday.uha");
    Click(form.btnSfoglia);
    ASSERT_EQ(modals_.Shown().size(), 3u);
    EXPECT_EQ(modals_.Shown()[2].value, L"D:\\Saves\\holiday.uha");
    form.edtSaveFileName.SetText(L"again.uha");
    modals_.Answer(false);
    Click(form.btnSfoglia);
    EXPECT_EQ(modals_.Shown()[3].value, L"D:\\Saves\\again.uha");
}

// The dialog shown as Add Selected shows it; the user sets a password and clicks OK; the job runs
// through the progress window to its end, and the archive reads back byte for byte.
TEST_F(ComprimiDialogTest, OkRunsARealJobWithTheDialogsOptions) {
    PrepareItems();
    const std::wstring password = L"pa ss 100%\\";
    Script script;
    bool sawDialog = false;
    bool sawProgress = false;
    script
        .When([] { return FormComprimi && IsWindowVisible(FormComprimi->Handle()); },
              [&] {
                  TFormComprimi& form = *FormComprimi;
                  sawDialog = true;
                  EXPECT_EQ(form.edtSaveFileName.Text(), L"made.uha");
                  EXPECT_FALSE(IsWindowEnabled(form_->Handle()));
                  EXPECT_EQ(GetFocus(), form.edtSaveFileName.Handle());
                  Choose(form.ComboBox2, 3);
                  Choose(form.ComboBox4, 1);
                  Click(form.CheckBox6);
                  form.MaskEdit1.SetText(password);
                  // Posted: the job then runs in the dialog's own loop, not inside this step.
                  PostMessageW(form.btnOk.Handle(), BM_CLICK, 0, 0);
              })
        .When([] { return FormProgress && !FormProgress->Closed(); },
              [&] {
                  sawProgress = true;
                  EXPECT_FALSE(IsWindowVisible(FormComprimi->Handle()));
                  EXPECT_FALSE(IsWindowVisible(form_->Handle()));
                  EXPECT_EQ(Selected(FormProgress->ComboBox4), 1);
              });
    script.Start();
    OpenFormComprimi({L"made.uha", true, false});
    script.Stop();
    EXPECT_FALSE(script.TimedOut());
    EXPECT_TRUE(script.Finished());
    ASSERT_TRUE(sawDialog);
    EXPECT_TRUE(sawProgress);
    EXPECT_TRUE(FormComprimi->Closed());
    ASSERT_TRUE(FormProgress);
    EXPECT_TRUE(FormProgress->Closed());
    EXPECT_EQ(FormProgress->Text(), L"Dravik is Adding . . . 100%");
    EXPECT_EQ(ProgressPriorityIndex, 1);
    EXPECT_TRUE(modals_.Shown().empty()) << ShownTexts(modals_);
    EXPECT_TRUE(IsWindowVisible(form_->Handle()));
    EXPECT_TRUE(IsWindowEnabled(form_->Handle()));

    const std::wstring archive = work_.Path() + L"made.uha";
    EXPECT_EQ(NewUHAFile, archive);
    ASSERT_TRUE(winetest::Exists(archive));
    // The password was used: without it the archive does not open.
    uharctest::UharcRun refused =
        uharctest::RunUharc(L"x -y -t" + Quote(work_.Path() + L"nopw") + L" " + Quote(archive), work_.Path());
    EXPECT_NE(refused.exitCode, 0u) << refused.out;
    ExpectArchiveHoldsTheItems(archive, L" " + *PasswordSwitch(password));
}

// "-AddToName" and "-MailToName": the saved default decides, the dialog is never shown; a selection
// without folders turns the subfolder boxes off; a full path stays where it points.
TEST_F(ComprimiDialogTest, RunWithoutTheDialogUsesTheSavedDefault) {
    PrepareItems();
    WriteBytes(FileListTemp, "\"a.txt\"\r\n\"b.bin\"\r\n");
    for (const wchar_t* name : {L"Docs", L"Docs\\sub", L"Docs\\letter.txt", L"Docs\\sub\\deep.txt"})
        expected_.erase(name);
    {
        TFormComprimi& form = NewDialog();
        Choose(form.ComboBox2, 5);
        Choose(form.ComboBox3, 0);
        Click(form.Button1);
    }
    const std::wstring saves = work_.Path() + L"saves\\";
    CreateDirectoryW(saves.c_str(), nullptr);
    const std::wstring archive = saves + L"quick.uha";
    bool dialogShown = false;
    Script script;
    script.When([&] { return FormComprimi && IsWindowVisible(FormComprimi->Handle()); }, [&] { dialogShown = true; });
    script.Start();
    OpenFormComprimi({archive, false, true});
    script.Stop();
    EXPECT_FALSE(dialogShown);
    EXPECT_FALSE(script.TimedOut());
    ASSERT_TRUE(FormComprimi);
    EXPECT_FALSE(FormComprimi->CheckBox3.Enabled());
    EXPECT_FALSE(FormComprimi->CheckBox3.Checked());
    EXPECT_FALSE(FormComprimi->CheckBox4.Enabled());
    EXPECT_EQ(AddCommandLine, L"a -r- -ed- -p- -mz -mm+ -md+ -md4096");
    ASSERT_TRUE(FormProgress);
    EXPECT_TRUE(FormProgress->Closed());
    EXPECT_EQ(NewUHAFile, archive);
    ASSERT_TRUE(winetest::Exists(archive));
    ASSERT_EQ(modals_.Shown().size(), 1u) << ShownTexts(modals_); // the saved-default box only
    ExpectArchiveHoldsTheItems(archive, L"");
}

} // namespace
