// The texts Dravext takes from outside the DLL's own code: a language resource's text and
// Dravik's icon entry from the registry, and the menu and command line built from them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "shellext/DravextMain.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::wstring text(data, data + size);
    dravext::TMenuTexts texts = dravext::BuiltInMenuTexts();
    if (dravext::ApplyLanguageText(text, texts))
        for (const std::wstring& line : texts)
            if (line.find(L'\r') != std::wstring::npos || line.find(L'\n') != std::wstring::npos)
                __builtin_trap();
    dravext::MenuItems(dravext::TMenuMode::Add, texts, text);
    std::wstring program = dravext::ProgramPathFromIconEntry(text);
    std::wstring line = dravext::BuildCommandLine(program, text, L"-AddTo");
    // A built command line never holds a quote of its parts' own.
    if (!line.empty() && program.find(L'"') != std::wstring::npos)
        __builtin_trap();
    dravext::ProposedArchiveName({text, text}, size % 2 == 0);
    return 0;
}
