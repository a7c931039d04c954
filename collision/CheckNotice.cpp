/*
 * Joins a notice's parts into one line and cuts names to 64 bytes.
 */
#include "CheckNotice.h"

std::string CheckNotice::line() const
{
    return hasModel ? text + " (first: \"" + firstModel + "\")" : text;
}

std::string shownName(const std::string& name)
{
    return name.size() > 64 ? name.substr(0, 64) : name;
}
