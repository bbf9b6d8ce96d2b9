#pragma once

// Portable rules of Dravik's Explorer menu: its texts, which menu a selection gets, the archive
// name it proposes, and how Dravik is started.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/ListFileText.h"

namespace dravext {

constexpr std::size_t kMenuTextCount = 7;
using TMenuTexts = std::array<std::wstring, kMenuTextCount>;

// The built-in English texts, in the order of the language resources' lines.
const TMenuTexts& BuiltInMenuTexts();

// Reads a language resource's text (lines separated by CR LF). With exactly seven lines each
// text becomes "Dravik: " and its line, and true is returned; otherwise texts stay as they are.
bool ApplyLanguageText(std::wstring_view resourceText, TMenuTexts& texts);

// Puts argument in place of the text's "%s"; "%%" stands for one percent sign.
std::wstring FormatMenuText(std::wstring_view format, std::wstring_view argument);

enum class TMenuMode : std::uint8_t { Extract = 0, Add = 1 };

// The extract menu is for one archive (".uha" in any case) that is not a folder.
TMenuMode MenuModeFor(const std::vector<std::wstring>& names, bool firstIsFolder);

// The last component of a path (a trailing backslash is ignored).
std::wstring FileNamePart(std::wstring_view path);
// The archive's file name without its last four characters: Docs for C:\Work\Docs.uha.
std::wstring ArchiveBaseName(std::wstring_view archivePath);
// The name the add menu proposes for the new archive, worked out from the first item.
std::wstring ProposedArchiveName(const std::vector<std::wstring>& names, bool firstIsFolder);

struct TMenuItem {
    unsigned offset;
    bool separator;
    std::wstring text;
};
// The items between and including the two separators, in menu order. argument is the
// archive's base name (extract menu) or the proposed archive name (add menu).
std::vector<TMenuItem> MenuItems(TMenuMode mode, const TMenuTexts& texts, std::wstring_view argument);

// Dravik's switch for a command offset, or nullptr when the offset runs nothing.
const wchar_t* CommandSwitch(TMenuMode mode, unsigned offset);

// "program" "file" switch; empty when a part would not survive the quoting (a double quote
// inside, a trailing backslash, an empty program).
std::wstring BuildCommandLine(std::wstring_view program, std::wstring_view file, std::wstring_view commandSwitch);

// Dravik's path from its file-type icon entry ("C:\Programs\Dravik\Dravik.exe,0").
std::wstring ProgramPathFromIconEntry(std::wstring_view entry);

// The bytes of a selection list file: every item, then the archive name, each line ended by
// CR LF. The names are already in the system code page.
std::string SelectionListBytes(const std::vector<std::string>& items, const std::string& archiveName);

// The selection list file for Dravik: the code-page form above, byte for byte, when every name
// fits the code page; else UTF-8 after a byte-order mark, which Dravik reads too. notCarried
// names what neither form can carry (an unpaired surrogate): then there are no bytes.
base::ListFileBytes SelectionListFile(const std::vector<std::wstring>& items, const std::wstring& archiveName,
                                      const base::CodePageEncoder& toCodePage);

} // namespace dravext
