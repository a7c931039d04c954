#include "BatchObserver.h"

void BatchObserver::fileStarted(const BatchJob&, size_t, size_t) {}

void BatchObserver::notice(const wxString&, const wxString&) {}

void BatchObserver::checkNotice(const wxString& path, const wxString& text)
{
    notice(path, text);
}

void BatchObserver::skipped(const wxString& path, const wxString& text, bool)
{
    notice(path, text);
}

void BatchObserver::listing(size_t, size_t) {}

void BatchObserver::fileFailed(const wxString&, const wxString&) {}

bool BatchObserver::stopRequested()
{
    return false;
}
