/*
 * Formats findings for reports, and lets an observer override only the events it needs.
 */
#include "BatchObserver.h"

wxString BatchFinding::quotedModel() const
{
    return hasModel ? "\"" + firstModel + "\"" : wxString();
}

wxString BatchFinding::sentence() const
{
    // Without this test, a finding about no model would end in "(first: )".
    return hasModel ? text + " (first: " + quotedModel() + ")" : text;
}

void BatchObserver::fileStarted(const BatchJob&, size_t, size_t, bool) {}

void BatchObserver::found(const BatchFinding&) {}

void BatchObserver::listing(size_t, size_t) {}

bool BatchObserver::stopRequested()
{
    return false;
}
