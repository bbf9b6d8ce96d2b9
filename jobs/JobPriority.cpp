/*
 * Maps list items 0-3 to priorities 1-4 and back; any unknown priority maps back to Normal.
 */
#include "jobs/JobPriority.h"

int InitialPriorityFor(int priorityIndex) {
    return priorityIndex + 1;
}

int ProgressPriorityIndexFor(int priority) {
    switch (priority) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 3:
            return 2;
        case 4:
            return 3;
        default:
            return 1;
    }
}
