/*
 * Defines the archive view's shared cache, sort state and header-arrow image places, and returns
 * them all to their starting values.
 */
#include "catalogue/ArchiveViewState.h"

std::vector<TIconCacheEntry> IconCache;
int SortColumn = 0;
bool SortReverse[5] = {false, false, false, false, false};
int ArrowUpImage = 0;
int ArrowDownImage = 0;

void ResetArchiveViewState() {
    IconCache.clear();
    SortColumn = 0;
    // With every flag false, the next click on any column sorts it ascending.
    for (bool& reverse : SortReverse)
        reverse = false;
    ArrowUpImage = 0;
    ArrowDownImage = 0;
}
