#pragma once

// The compression dialog's rules, without a window: the option part of the add command built from
// the controls (AggiornaCommandLine), the status panel's text, the saved default split into its
// option line and its password, and the saved default read back into the controls (FormCreate).
// The form only moves values between its controls and a ComprimiControls.
#include <optional>
#include <string>
#include <string_view>

#include "core/Settings.h"
#include "jobs/JobPriority.h"

// The items of the drop-down lists, by index.
inline constexpr const wchar_t* kComprimiPathNames[] = {L"No Pathnames", L"Relative PathNames", L"Full Pathnames"};
inline constexpr const wchar_t* kComprimiModes[] = {
    L"Store (None)", L"ALZ-1 (Fast)", L"ALZ-2 (Normal)", L"ALZ-3 (Best)", L"PPM (Best-Text Optimized)", L"LZP (Fast)"};
inline constexpr const wchar_t* kDictionarySizes[] = {L"1024", L"2048", L"4096", L"8192", L"16384", L"32768"};

// The dialog's option controls. The defaults are the form's own (and what "Default" sets).
struct ComprimiControls {
    bool addFiles = true;                 // RadioButton1 checked: "a"; RadioButton2: "m"
    bool includeSubdirectories = true;    // CheckBox3
    bool storeEmptyDirectories = false;   // CheckBox4 (hidden)
    bool subdirectoryBoxesEnabled = true; // CheckBox3 and CheckBox4 enabled
    int pathNames = 1;                    // ComboBox3 item
    int mode = 2;                         // ComboBox2 item
    bool multimedia = true;               // CheckBox1
    bool dictionary = true;               // CheckBox2; ComboBox1 is enabled exactly while it is checked
    int dictionarySize = 2;               // ComboBox1 item
    int priority = 0;                     // ComboBox4 item; not part of the command
    bool password = false;                // CheckBox6; MaskEdit1 is enabled exactly while it is checked
    std::wstring passwordText;            // MaskEdit1
    bool showPassword = false;            // CheckBox5: MaskEdit1 without its password character

    bool operator==(const ComprimiControls&) const = default;
};

// AggiornaCommandLine: the option part of the command (AddCommandLine), verb first, no leading
// blank: a -r+ -ed- -pr -m2 -mm+ -md+ -md4096 [-pw"password"]. The password switch comes only
// with the box checked and a password typed. Nothing when the password holds a double quote,
// which the archiver could not receive (kPasswordWithQuoteMessage says so).
std::optional<std::wstring> BuildAddCommandLine(const ComprimiControls& controls);

// The status panel: "CommandLine : " and the option part; "Unable To Show CommandLine Due To
// PASSWORD!" while the password box is checked ("Show Password" or not); kPasswordWithQuoteMessage
// while the password holds a double quote.
std::wstring ComprimiStatusText(const ComprimiControls& controls);
inline constexpr wchar_t kCommandLineHiddenText[] = L"Unable To Show CommandLine Due To PASSWORD!";

// "Save Settings": the option part without the password switch, for the settings value
// "CommandLine", and the password as typed (empty without one), for the protected value.
// Nothing when the password holds a double quote.
std::optional<SavedCommandLine> SavedDefaultFor(const ComprimiControls& controls);

// FormCreate: the saved default applied to the controls (the form's defaults when it is empty).
// The line's fixed substrings are tested in their order; a password switch still in the line
// (saved in clear by an older version) is read with its quoting undone and never counts for the
// other tests. A protected password, when there is one, checks the password box and fills it.
ComprimiControls ReadSavedDefault(std::wstring_view commandLine, std::wstring_view password,
                                  ComprimiControls controls = {});

// btnDefaultClick: the form's defaults; subfolder boxes that are disabled stay disabled and unchecked.
ComprimiControls DefaultControls(const ComprimiControls& current);

// A selection without folders: "Include Subdirectories" and "Store Empty Directories" unchecked
// and disabled.
void DisableSubdirectoryBoxes(ComprimiControls& controls);

// Items 4 and 5 of the size list ask kLargeDictionaryQuestion (even with "Dictionary" off).
inline constexpr wchar_t kLargeDictionaryQuestion[] =
    L"Large Dictionary Selected, A Lot Of RAM will be used!! Continue?";
bool IsLargeDictionary(const ComprimiControls& controls);

// The name typed in "Save Archive To :", checked at OK before anything runs: the message that names
// what is wrong, or nothing when Windows can make a file of that name. Refused: an empty name; one
// that names a folder (ends in a backslash, or its last part is only dots and blanks); a character
// Windows allows in no name (< > | ? * a colon past the drive, control characters; a double quote
// keeps its own message); a device name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9) as any part of
// the path, with any extension, in any letter case, with trailing dots or blanks.
std::optional<std::wstring> ArchiveNameProblem(std::wstring_view name);
inline constexpr wchar_t kArchiveNameWithQuote[] =
    L"An archive name cannot contain a double quote (\"). Please choose another one.";

// Where the archive named in "Save Archive To :" is written, the job running in folder: a name
// with a drive or a leading backslash as it stands, any other (a bare or relative name, or an
// empty one) inside folder. Both OK's overwrite question and NewUHAFile look there.
std::wstring ArchivePathInFolder(std::wstring_view name, std::wstring_view folder);
