#include "catalogue/ArchiveViewState.h"

std::vector<TIconCacheEntry> IconCache;
int SortColumn = 0;
bool SortReverse[5] = {false, false, false, false, false};
int ArrowUpImage = 0;
int ArrowDownImage = 0;
