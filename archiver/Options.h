#pragma once

// The archiver's command line: words, switches, list files.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace uharc {

enum class Command { None, List, Add, Move, Extract, ExtractFlat, Test, Delete };
enum class PathMode { None, Relative, Full };

struct Options {
    Command command = Command::None;
    bool yes = false; // -y overwrites; -y- (as without either) skips existing files
    bool hasPassword = false;
    std::string password;
    bool hasDestination = false;
    std::string destination;
    uint32_t bufferKB = 1024;
    bool recurse = false;
    bool emptyFolders = false;
    PathMode pathMode = PathMode::Relative;
    char mode = '2';
    bool multimedia = false;
    bool dictionary = true;
    uint32_t dictionaryKB = 4096;
    std::string archive;
    std::vector<std::string> listFiles;
    std::vector<std::string> masks; // a and m: files to add; x, e, t and d: entries selected
};

// Parses the words after the program name (base::SplitCommandLine's words 1 on). On failure error
// names the word at fault.
bool ParseArguments(const std::vector<std::string>& args, Options& options, std::string& error);

// Method for a mode switch character (Format.h: 0 store, 1-9 deflate, 11-13 ALZ, 20 PPM, 21 LZP), and what the mode means in the "Using" line.
int MethodForMode(char mode);
std::string UsingText(const Options& options);
// The decoders named in the "Using" line of x, e and t, for the methods of an archive's files.
std::string DecoderNames(const std::vector<uint8_t>& methods);

// One entry of a list file: file, folder\*.* or !exclusion, quotes removed. False for a blank line.
struct ListEntry {
    std::string pattern;
    bool exclude = false;
};
bool ParseListLine(const std::string& line, ListEntry& entry);

// The entries of a list file's bytes, patterns in UTF-8. A file that begins with the UTF-8 byte
// order mark is UTF-8; any other is in the system code page, each line turned into UTF-8 by
// fromAnsi, as list files have always been read.
std::vector<ListEntry> ParseListFile(std::string bytes, const std::function<std::string(const std::string&)>& fromAnsi);

} // namespace uharc
