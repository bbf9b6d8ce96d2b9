/*
 * Prints the banner, makes one system crypto provider for the run and hands the parsed command to
 * its handler: Move goes to Add, and ExtractFlat and Test go to Extract.
 */
#include "archiver/Commands_win.h"

#include <windows.h>

#include <memory>

#include "archiver/CommandShared_win.h"
#include "archiver/ConsoleText.h"

namespace uharc {

int RunCommand(const Options& options, Console& out) {
    for (const std::string& line : BannerLines())
        out.Line(line);
    std::unique_ptr<CryptoProvider> crypto = MakeSystemCrypto();
    switch (options.command) {
        case Command::List:
            return List(options, out, *crypto);
        case Command::Add:
        case Command::Move:
            return Add(options, out, *crypto);
        case Command::Extract:
        case Command::ExtractFlat:
        case Command::Test:
            return Extract(options, out, *crypto);
        case Command::Delete:
            return Delete(options, out, *crypto);
        // Any other command value ends with exit code 2, apart from the 1 that List returns on
        // failure.
        default:
            out.Error("No command");
            return 2;
    }
}

} // namespace uharc
