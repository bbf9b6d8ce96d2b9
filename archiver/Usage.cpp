/*
 * Builds the usage text printed when no command is given. The switch and command summary is always
 * included. When capabilities are asked for, the text also covers list-file encoding, entry
 * selection, the d command, -y- and the UHARC_UTF8 environment setting. It then ends with the line
 * from CapabilitiesLine. Every line ends in CR LF.
 */
#include "archiver/Usage.h"

#include "archiver/Capabilities.h"

std::string UsageText(bool withCapabilities) {
    // The adjacent literals join at compile time into one string. Each row ends with CR LF so the
    // text can be written as it stands.
    std::string text =
        "Usage: UHARC <command> [switches] <archive> [files...] [@listfile]\r\n"
        "\r\n"
        "Commands:\r\n"
        "  a  add files to archive          m  move files to archive\r\n"
        "  x  extract with path names       e  extract without path names\r\n"
        "  t  test archive                  l  list archive contents (-d2)\r\n"
        "\r\n"
        "Switches:\r\n"
        "  -y          never ask: overwrite existing files\r\n"
        "  -pw\"pass\"   password: AES-256-GCM, names included\r\n"
        "  -t\"folder\"  extraction folder, created when missing\r\n"
        "  -b<KB>      file buffer size (16-262144 KB)\r\n"
        "  -r+ / -r-   recurse into subfolders / do not\r\n"
        "  -ed+ / -ed- store and restore empty folders / do not\r\n"
        "  -p- -pr -pf no, relative, full path names\r\n"
        "  -m0         store        -m1 -m2 -m3  ALZ, faster to smaller\r\n"
        "  -mx         PPM, best for text   -mz  LZP, fastest\r\n"
        "  -mm+ / -mm- delta filter for PCM audio and raw images / none\r\n"
        "  -md+ -md- -md<KB>  dictionary, recorded in the archive\r\n"
        "\r\n"
        "List files hold one name or mask per line; folder\\*.* takes a folder, !folder\\*.* leaves it out.\r\n";
    // Without capabilities only the base text is returned, with none of the extra sections or the
    // capability line.
    if (!withCapabilities)
        return text;
    // Adding text, a std::string, to the joined literal keeps every + a string concatenation. The
    // capability line comes last and is followed by its own CR LF, so it is the final line of the
    // usage text.
    return text +
           "A list file that begins with the UTF-8 byte order mark is read as UTF-8, any other in the ANSI code "
           "page.\r\n"
           "\r\n"
           "Selecting entries: x, e, t and d take names or masks (* and ?) after the archive name, and\r\n"
           "@listfiles; a folder's name takes the folder and everything below it. Without any, x, e and t\r\n"
           "take every entry. A name that matches no entry is an error.\r\n"
           "  d     delete the entries selected: UHARC d [-pw\"pass\"] <archive> <names...> [@listfile]\r\n"
           "  -y-   never overwrite: skip every existing file (the last of -y and -y- counts)\r\n"
           "\r\n"
           "Environment:\r\n"
           "  UHARC_UTF8=1  print in UTF-8: the byte order mark (EF BB BF) first, then every line,\r\n"
           "                names and errors too; columns count characters, not bytes\r\n"
           "\r\n" +
           uharc::CapabilitiesLine() + "\r\n";
}
