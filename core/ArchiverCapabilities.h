#pragma once

// What the archiver can do beyond the 8-bit contract, as it says in its usage text (printed when
// it runs without a command): a line "Capabilities:" followed by words separated by blanks. An
// archiver that prints no such line has none of them.
//   utf8            with UHARC_UTF8=1 in its environment it writes a byte-order mark, then all its
//                   output in UTF-8, and reads a list file that begins with a byte-order mark as
//                   UTF-8
//   skip-existing   with -y- in place of -y it leaves every existing file alone (the overwrite
//                   question then offers to skip them)
//   delete          (read, not used yet)
#include <string>
#include <string_view>
#include <vector>

struct ArchiverCapabilities {
    bool utf8 = false;
    bool skipExisting = false;
    bool deleteEntries = false;
    std::vector<std::wstring> words; // every word of the line(s), known or not, in order
};

ArchiverCapabilities ParseArchiverCapabilities(std::wstring_view usageText);

// The variable that asks a capable archiver for UTF-8, given to every archiver Dravik starts.
inline constexpr wchar_t kArchiverUtf8Variable[] = L"UHARC_UTF8";

// An environment block (NAME=value strings, each ended by a zero, the block by one more) with
// name set to value: an entry of that name (compared without regard to letter case) is replaced,
// otherwise one is inserted where the case-insensitive order of names puts it.
std::wstring EnvironmentBlockWith(std::wstring_view block, std::wstring_view name, std::wstring_view value);
