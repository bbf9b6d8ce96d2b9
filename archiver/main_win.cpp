#include <windows.h>

#include "archiver/Commands_win.h"
#include "archiver/ConsoleText.h"
#include "archiver/Usage.h"
#include "archiver/WinFiles_win.h"
#include "base/CommandLine.h"
#include "base/Guarded_win.h"

using namespace uharc;

namespace {

Console* g_console = nullptr;

// Whatever a command, or a thread working for it, threw ends as one error line.
void ReportFailure(std::exception_ptr error) {
    if (g_console)
        g_console->Error(FailureText(error));
}

int Run(Console& out) {
    // Our own reading of the command line: front-ends start us with an empty program name.
    std::vector<std::string> args = base::SplitCommandLine(Utf8(GetCommandLineW()));
    args.erase(args.begin()); // the program name
    if (args.empty()) {
        for (const std::string& line : BannerLines(false))
            out.Line(line);
        std::string usage = UsageText();
        size_t start = 0;
        while (start < usage.size()) {
            size_t end = usage.find("\r\n", start);
            out.Line(usage.substr(start, end - start));
            start = end + 2;
        }
        return 2;
    }
    Options options;
    std::string error;
    if (!ParseArguments(args, options, error)) {
        for (const std::string& line : BannerLines())
            out.Line(line);
        out.Error(Utf8ToAnsi(error));
        return 2;
    }
    return RunCommand(options, out);
}

} // namespace

int wmain() {
    Console out;
    g_console = &out;
    base::SetErrorReporter(ReportFailure);
    return base::Guarded([&] { return Run(out); }, [] { return 1; });
}
