#pragma once

// Initialises the common controls once, before any window exists; the manifest asks for version 6.
void InitXPTheme();
