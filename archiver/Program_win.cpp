#include "archiver/Program_win.h"

#include <windows.h>

#include "archiver/Capabilities.h"
#include "archiver/Commands_win.h"
#include "archiver/ConsoleText.h"
#include "archiver/Usage.h"
#include "archiver/WinFiles_win.h"
#include "base/CommandLine.h"
#include "base/Guarded_win.h"

namespace uharc {

namespace {

Console* g_console = nullptr;

// Whatever a command, or a thread working for it, threw ends as one error line.
void ReportFailure(std::exception_ptr error) {
    if (g_console)
        g_console->Error(FailureText(error));
}

bool Utf8Asked() {
    wchar_t value[8];
    DWORD n = GetEnvironmentVariableW(kUtf8Variable, value, 8);
    return n > 0 && n < 8 && AsksForUtf8(std::wstring(value, n));
}

int Run(Console& out, bool withCapabilities) {
    // Our own reading of the command line: front-ends start us with an empty program name.
    std::vector<std::string> args = base::SplitCommandLine(Utf8(GetCommandLineW()));
    args.erase(args.begin()); // the program name
    if (args.empty()) {
        for (const std::string& line : BannerLines(false))
            out.Line(line);
        std::string usage = UsageText(withCapabilities);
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
        out.Error(ShownUtf8(error));
        return 2;
    }
    return RunCommand(options, out);
}

} // namespace

int ArchiverMain(bool withCapabilities) {
    SetOutputEncoding(withCapabilities && Utf8Asked() ? Encoding::Utf8 : Encoding::Ansi);
    Console out;
    g_console = &out;
    base::SetErrorReporter(ReportFailure);
    return base::Guarded([&] { return Run(out, withCapabilities); }, [] { return 1; });
}

} // namespace uharc
