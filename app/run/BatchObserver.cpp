#include "BatchObserver.h"

void BatchObserver::fileStarted(const BatchJob&, size_t, size_t) {}

void BatchObserver::notice(const wxString&, const wxString&) {}

void BatchObserver::fileFailed(const wxString&, const wxString&) {}
