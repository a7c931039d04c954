#include "app/run/Descriptors.h"

bool descriptorsToSpare(unsigned)
{
    // Windows sets no limit of open files that a run could meet.
    return true;
}
