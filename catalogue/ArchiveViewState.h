#pragma once

// The archive view's shared state, made with the main window: the extension cache of shell
// information, the sort state and the arrows' places in the system small-icon list.
#include <string>
#include <vector>

struct TIconCacheEntry {
    std::wstring Extension; // upper case with its dot; empty for names without one
    int IconIndex = 0;
    std::wstring TypeName;
};

extern std::vector<TIconCacheEntry> IconCache;
extern int SortColumn;
extern bool SortReverse[5];
extern int ArrowUpImage;
extern int ArrowDownImage;

// The cache emptied and the sort state and arrows as a run starts.
void ResetArchiveViewState();
