/*
 * Turns a command line into Options and describes options and stored methods as text.
 * ParseArguments takes the verb from the first word. It then sends each word starting with '-'
 * through ParseSwitch, words starting with '@' to the list-file names, the first other word to the
 * archive name and later ones to the masks. What a command needs is checked only after every word
 * is read. MethodForMode and UsingText turn the -m letter into a method number and a readable
 * summary, DecoderNames names the decoders a set of methods needs, and ParseListFile splits a list
 * file into include and exclude patterns.
 */
#include "archiver/Options.h"

#include "archiver/Format.h"
#include "archiver/Utf8.h"

#include <cctype>

namespace uharc {

namespace {

std::string LowerAscii(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// At most nine digits, so v stays below 10^9 and the multiply cannot overflow uint32_t. Signs,
// spaces and any other character fail, and value is left untouched on failure. Example: "0128"
// with low 16 reads 128 and passes.
bool ReadNumber(const std::string& text, uint32_t low, uint32_t high, uint32_t& value) {
    if (text.empty() || text.size() > 9)
        return false;
    uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    if (v < low || v > high)
        return false;
    value = v;
    return true;
}

// +, - or nothing (which means +) after a switch name.
bool ReadToggle(const std::string& rest, bool& value) {
    if (rest.empty() || rest == "+") {
        value = true;
        return true;
    }
    if (rest == "-") {
        value = false;
        return true;
    }
    return false;
}

bool ParseSwitch(const std::string& word, Options& o, std::string& error) {
    // Switches are matched in lower case, but the password and the extraction folder are cut from
    // word itself so their case survives.
    std::string lower = LowerAscii(word);
    // Always returns false, so a failing branch can end with "ReadX(...) || bad(...)"; an empty
    // reason leaves out the parentheses.
    auto bad = [&](const char* why) {
        error = "Bad switch ";
        error += word;
        if (why[0]) {
            error += " (";
            error += why;
            error += ")";
        }
        return false;
    };
    // -y sets yes and -y- clears it; -y+ is not matched here and ends as an unknown switch.
    if (lower == "-y" || lower == "-y-") {
        o.yes = lower == "-y";
        return true;
    }
    // Tested before -p-, -pr and -pf. Everything after the first three characters is the password,
    // kept as typed: -pwSecret gives Secret.
    if (lower.rfind("-pw", 0) == 0) {
        o.password = word.substr(3);
        if (o.password.empty())
            return bad("empty password");
        o.hasPassword = true;
        return true;
    }
    if (lower == "-p-") {
        o.pathMode = PathMode::None;
        return true;
    }
    if (lower == "-pr") {
        o.pathMode = PathMode::Relative;
        return true;
    }
    if (lower == "-pf") {
        o.pathMode = PathMode::Full;
        return true;
    }
    // -ed, -ed+ and -ed- are toggles; any other tail, such as -edx, is a bad switch.
    if (lower.rfind("-ed", 0) == 0)
        return ReadToggle(lower.substr(3), o.emptyFolders) || bad("");
    if (lower.rfind("-mm", 0) == 0)
        return ReadToggle(lower.substr(3), o.multimedia) || bad("");
    // Must come before the three-letter -m check. -md+ and -md- switch the dictionary on or off,
    // while -md followed by digits sets its size in KB, so -md alone fails.
    if (lower.rfind("-md", 0) == 0) {
        std::string rest = lower.substr(3);
        if (rest == "+" || rest == "-") {
            o.dictionary = rest == "+";
            return true;
        }
        return ReadNumber(rest, 1, 1048576, o.dictionaryKB) || bad("dictionary size in KB, 1 to 1048576");
    }
    // Only three-letter words reach here as modes, since -mm and -md were taken above.
    if (lower.size() == 3 && lower.rfind("-m", 0) == 0) {
        char m = lower[2];
        if ((m >= '0' && m <= '3') || m == 'x' || m == 'z') {
            o.mode = m;
            return true;
        }
        return bad("mode is -m0, -m1, -m2, -m3, -mx or -mz");
    }
    // The size limit keeps this to -r, -r+, -r- and other three-letter tails, which fail as bad. A
    // longer word such as -r++ falls through and ends as an unknown switch.
    if (lower.rfind("-r", 0) == 0 && lower.size() <= 3)
        return ReadToggle(lower.substr(2), o.recurse) || bad("");
    if (lower.rfind("-b", 0) == 0)
        return ReadNumber(lower.substr(2), 16, 262144, o.bufferKB) || bad("buffer size in KB, 16 to 262144");
    // -d0, -d1 and -d2 are accepted and change nothing.
    if (lower.rfind("-d", 0) == 0 && lower.size() == 3 && lower[2] >= '0' && lower[2] <= '2')
        return true;
    // Any word starting with -t that no earlier check took; the folder keeps its case.
    if (lower.rfind("-t", 0) == 0) {
        o.destination = word.substr(2);
        if (o.destination.empty())
            return bad("no extraction folder");
        o.hasDestination = true;
        return true;
    }
    error = "Unknown switch " + word;
    return false;
}

} // namespace

bool ParseArguments(const std::vector<std::string>& args, Options& o, std::string& error) {
    if (args.empty()) {
        error = "No command";
        return false;
    }
    std::string verb = LowerAscii(args[0]);
    if (verb == "l")
        o.command = Command::List;
    else if (verb == "a")
        o.command = Command::Add;
    else if (verb == "m")
        o.command = Command::Move;
    else if (verb == "x")
        o.command = Command::Extract;
    else if (verb == "e")
        o.command = Command::ExtractFlat;
    else if (verb == "t")
        o.command = Command::Test;
    else if (verb == "d")
        o.command = Command::Delete;
    else {
        error = "Unknown command " + args[0];
        return false;
    }
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& word = args[i];
        // A lone '-' is not a switch and goes on as an archive name or mask.
        if (word.size() > 1 && word[0] == '-') {
            if (!ParseSwitch(word, o, error))
                return false;
        } else if (!word.empty() && word[0] == '@') {
            if (word.size() == 1) {
                error = "List file name missing after @";
                return false;
            }
            o.listFiles.push_back(word.substr(1));
        } else if (o.archive.empty()) {
            if (word.empty()) {
                error = "Empty archive name";
                return false;
            }
            o.archive = word;
        } else {
            if (o.command == Command::List) {
                error = "Unexpected word " + word;
                return false;
            }
            o.masks.push_back(word);
        }
    }
    if (o.archive.empty()) {
        error = "No archive name given";
        return false;
    }
    // Checked after all words, since masks, list files and switches may come in any order.
    if ((o.command == Command::Add || o.command == Command::Move) && o.listFiles.empty() && o.masks.empty()) {
        error = "No files to add given";
        return false;
    }
    // Never everything by default: what goes is named.
    if (o.command == Command::Delete && o.listFiles.empty() && o.masks.empty()) {
        error = "No entries to delete given";
        return false;
    }
    return true;
}

// Any mode other than 0, 1, 2, 3 or z, including x, gives the PPM method.
int MethodForMode(char mode) {
    switch (mode) {
        case '0':
            return 0;
        case '1':
            return kMethodAlz + 1;
        case '2':
            return kMethodAlz + 2;
        case '3':
            return kMethodAlz + 3;
        case 'z':
            return kMethodLzp;
        default:
            return kMethodPpm2;
    }
}

std::string UsingText(const Options& o) {
    std::string text = "Using ";
    switch (o.mode) {
        case '0':
            text += "Store (no compression)";
            break;
        case 'x':
            text += "PPM (order-16 context model + range coder; programs ALZ-3)";
            break;
        case 'z':
            text += "LZP (context prediction + Huffman)";
            break;
        default:
            text += "ALZ-";
            text += o.mode;
            text += o.mode == '1' ? " (LZ77 + range coder, lazy)" : " (LZ77 + range coder, optimal parsing)";
    }
    // With a dictionary, the window shown is 1 << windowLog bytes in KB, so it shows what
    // WindowLogFor picks rather than the KB typed. Without one, windowLog 0 is what the PPM model
    // size is asked for.
    if (o.mode != '0') {
        uint8_t windowLog = o.dictionary ? WindowLogFor(o.dictionaryKB) : 0;
        std::string model = o.mode == 'x' ? std::to_string(PpmModelBytes(kMethodPpm2, windowLog) / 1024) : "";
        if (o.dictionary)
            text += ", dictionary " + std::to_string(o.dictionaryKB) + " KB (solid, " +
                    (o.mode == 'x' ? "model " + model : "window " + std::to_string((uint32_t{1} << windowLog) / 1024)) +
                    " KB)";
        else
            text += ", no dictionary (each 1024 KB frame alone" + (o.mode == 'x' ? ", model " + model + " KB)" : ")");
    }
    if (o.multimedia)
        text += ", multimedia delta filter";
    if (o.hasPassword)
        text += ", AES-256-GCM encryption";
    return text;
}

// zlib counts methods 1 to 9. Each kind sets one flag, so repeated methods add no names.
std::string DecoderNames(const std::vector<uint8_t>& methods) {
    bool alz = false, ppm = false, lzp = false, zlib = false;
    for (uint8_t m : methods) {
        alz = alz || IsAlzMethod(m);
        ppm = ppm || IsPpmMethod(m);
        lzp = lzp || m == kMethodLzp;
        zlib = zlib || (m >= 1 && m <= 9);
    }
    std::vector<std::string> names;
    if (alz)
        names.push_back("ALZ decoder");
    if (ppm)
        names.push_back("PPM decoder");
    if (lzp)
        names.push_back("LZP decoder");
    // Stored entries alone read as they always did.
    if (zlib || names.empty())
        names.push_back("zlib inflate");
    // One name stands alone, two are joined by "and", three read "A, B and C". Example: ALZ and
    // zlib methods give "ALZ decoder and zlib inflate".
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

// Trims spaces, tabs and line ends, so CRLF files read like LF ones. A leading '!' marks an
// exclusion and is cut before the quotes, so !"a b" gives an exclusion with pattern a b. Returns
// false on an empty pattern: a blank line, a lone ! or "".
bool ParseListLine(const std::string& line, ListEntry& entry) {
    size_t begin = 0, end = line.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (begin < end && blank(line[begin]))
        ++begin;
    while (end > begin && blank(line[end - 1]))
        --end;
    std::string text = line.substr(begin, end - begin);
    entry = ListEntry{};
    if (!text.empty() && text[0] == '!') {
        entry.exclude = true;
        text = text.substr(1);
    }
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    entry.pattern = text;
    return !text.empty();
}

} // namespace uharc

namespace uharc {

std::vector<ListEntry> ParseListFile(std::string bytes,
                                     const std::function<std::string(const std::string&)>& fromAnsi) {
    // A UTF-8 byte order mark picks UTF-8 for the whole file, each line passing through ValidUtf8;
    // without it every line goes through fromAnsi.
    bool utf8 = bytes.compare(0, 3, kUtf8Bom) == 0;
    if (utf8)
        bytes.erase(0, 3);
    std::vector<ListEntry> entries;
    size_t start = 0;
    // The <= lets the text after the last newline count as a line. A file ending in a newline then
    // yields one empty line, which ParseListLine drops.
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        ListEntry entry;
        if (ParseListLine(utf8 ? ValidUtf8(line) : fromAnsi(line), entry))
            entries.push_back(entry);
        start = end + 1;
    }
    return entries;
}

} // namespace uharc
