// A scripted console child for the redirector tests. Each argument is one step, run in order:
//   out:TEXT     write TEXT to standard output in one write (\r \n \t \\ are escapes)
//   err:TEXT     the same on standard error
//   burst:N:C    write N bytes, a running pattern of the letters a-z, in writes of C bytes
//   sleep:MS     stay silent for MS milliseconds
//   stdin        read standard input until it ends, then write "stdin=<bytes read>\n"
//   priority     write "priority=0x<class>\n", the class this process sees for itself
//   waitpriority:0xCLASS:MS   wait (at most MS) until the class is CLASS, then as priority
//   cwd          write "cwd=<current folder>\n"
//   env:NAME     write "NAME=<value>\n", or "NAME unset\n"
//   hold:PATH    create the file PATH and keep it open, unshared, until the end
//   tempfile     make a temporary "xte" file and write "tempfile=<path>\n"
//   stamp:N:MS   N adding progress lines, one every MS milliseconds, each naming the moment of
//                its write ("t=<performance counter>") where the item's name goes
//   exit:CODE    end at once with that exit code
// Without exit the program ends with code 0 after its last step.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Write(DWORD which, const std::string& text) {
    HANDLE stream = GetStdHandle(which);
    DWORD written = 0;
    if (!text.empty())
        WriteFile(stream, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string Narrow(const std::wstring& text) {
    std::string result;
    for (wchar_t c : text)
        result.push_back(static_cast<char>(c < 128 ? c : '?'));
    return result;
}

std::string Unescape(const std::string& text) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            result.push_back(text[i]);
            continue;
        }
        char next = text[++i];
        result.push_back(next == 'r' ? '\r' : next == 'n' ? '\n' : next == 't' ? '\t' : next);
    }
    return result;
}

std::string PriorityLine() {
    char line[64];
    std::snprintf(line, sizeof(line), "priority=0x%lx\n",
                  static_cast<unsigned long>(GetPriorityClass(GetCurrentProcess())));
    return line;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string step = Narrow(argv[i]);
        std::string verb = step.substr(0, step.find(':'));
        std::string rest = step.size() > verb.size() ? step.substr(verb.size() + 1) : "";
        if (verb == "out") {
            Write(STD_OUTPUT_HANDLE, Unescape(rest));
        } else if (verb == "err") {
            Write(STD_ERROR_HANDLE, Unescape(rest));
        } else if (verb == "burst") {
            unsigned long total = std::strtoul(rest.c_str(), nullptr, 10);
            size_t colon = rest.find(':');
            unsigned long chunk =
                colon == std::string::npos ? total : std::strtoul(rest.c_str() + colon + 1, nullptr, 10);
            if (chunk == 0)
                chunk = 1;
            std::string block;
            for (unsigned long done = 0; done < total;) {
                block.clear();
                for (unsigned long j = 0; j < chunk && done < total; ++j, ++done)
                    block.push_back(static_cast<char>('a' + done % 26));
                Write(STD_OUTPUT_HANDLE, block);
            }
        } else if (verb == "sleep") {
            Sleep(std::strtoul(rest.c_str(), nullptr, 10));
        } else if (verb == "stdin") {
            char buffer[256];
            DWORD got = 0;
            unsigned long total = 0;
            while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer), &got, nullptr) && got > 0)
                total += got;
            Write(STD_OUTPUT_HANDLE, "stdin=" + std::to_string(total) + "\n");
        } else if (verb == "priority") {
            Write(STD_OUTPUT_HANDLE, PriorityLine());
        } else if (verb == "waitpriority") {
            DWORD wanted = std::strtoul(rest.c_str(), nullptr, 16);
            size_t colon = rest.find(':');
            DWORD limit = colon == std::string::npos ? 5000 : std::strtoul(rest.c_str() + colon + 1, nullptr, 10);
            for (DWORD waited = 0; waited < limit && GetPriorityClass(GetCurrentProcess()) != wanted; waited += 10)
                Sleep(10);
            Write(STD_OUTPUT_HANDLE, PriorityLine());
        } else if (verb == "cwd") {
            wchar_t folder[MAX_PATH];
            DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
            Write(STD_OUTPUT_HANDLE, "cwd=" + Narrow(std::wstring(folder, length)) + "\n");
        } else if (verb == "env") {
            std::wstring name(argv[i] + 4);
            wchar_t value[1024];
            DWORD length = GetEnvironmentVariableW(name.c_str(), value, 1024);
            std::string line = Narrow(name);
            if (length) {
                line += '=';
                line += Narrow(std::wstring(value, length));
            } else {
                line += " unset";
            }
            line += '\n';
            Write(STD_OUTPUT_HANDLE, line);
        } else if (verb == "hold") {
            std::wstring path(argv[i] + 5);
            if (CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr) == INVALID_HANDLE_VALUE)
                Write(STD_ERROR_HANDLE, "child_script: cannot hold " + Narrow(path) + "\n");
        } else if (verb == "tempfile") {
            wchar_t folder[MAX_PATH];
            wchar_t name[MAX_PATH];
            GetTempPathW(MAX_PATH, folder);
            GetTempFileNameW(folder, L"xte", 0, name);
            Write(STD_OUTPUT_HANDLE, "tempfile=" + Narrow(name) + "\n");
        } else if (verb == "stamp") {
            unsigned long count = std::strtoul(rest.c_str(), nullptr, 10);
            size_t colon = rest.find(':');
            DWORD pause = colon == std::string::npos ? 100 : std::strtoul(rest.c_str() + colon + 1, nullptr, 10);
            for (unsigned long n = 0; n < count; ++n) {
                LARGE_INTEGER now;
                QueryPerformanceCounter(&now);
                char line[128];
                std::snprintf(line, sizeof(line), "Adding t=%-30lld      %3lu%%%11lu %11lu  50.0%%\r",
                              static_cast<long long>(now.QuadPart), n * 100 / (count ? count : 1), n * 1000, n * 500);
                Write(STD_OUTPUT_HANDLE, line);
                Sleep(pause);
            }
        } else if (verb == "exit") {
            ExitProcess(static_cast<UINT>(std::strtol(rest.c_str(), nullptr, 10)));
        } else {
            Write(STD_ERROR_HANDLE, "child_script: unknown step " + step + "\n");
            return 99;
        }
    }
    return 0;
}
