#pragma once

// The product's name as the title bar, the about box and the bug-report subject show it.
inline constexpr wchar_t kDravikTitle[] = L"Dravik 2.0 Build 2003.12.31 Beta";
