// Test entry point for the window: starts the toolkit with the application object
// (whose OnInit shows the main window) before the tests run.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include <wx/app.h>
#include <wx/fileconf.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/toplevel.h>

#include "DialogExpectations.h"
#include "TempDir.h"
#include "app/window/wextilApp.h"

namespace {

// A failed toolkit assertion is a failed test, not a dialog waiting for a user.
void failOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& message)
{
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "wx assertion " << cond.utf8_string() << " in " << func.utf8_string() << ": "
        << message.utf8_string();
}

} // namespace

#ifdef WEXTIL_LSAN_SUPPRESSIONS
// Sanitizer builds: the leaks the toolkit's libraries keep until exit are
// suppressed by default, so that only leaks of ours fail the run.
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" WEXTIL_LSAN_SUPPRESSIONS;
}
#endif

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Test discovery at build time only lists the tests; it needs no display.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    wxSetAssertHandler(failOnAssert);
    wxApp::SetInstance(new wextilApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "gui_tests: the toolkit cannot start; is there an X display? "
                             "(run under xvfb-run)\n");
        return 1;
    }
    // Toolkit messages go to stderr instead of boxes shown at idle time.
    delete wxLog::SetActiveTarget(new wxLogStderr);

    int status = 1;
    {
        // The folders the window remembers go to a file of a temporary folder, never
        // to the settings of the user running the tests.
        TempDir settings;
        delete wxConfigBase::Set(new wxFileConfig("wextil", wxEmptyString,
                                                  wxString::FromUTF8(settings / "wextil.ini"),
                                                  wxEmptyString, wxCONFIG_USE_LOCAL_FILE));
        UnexpectedDialogs unexpected;
        unexpected.Register();
        if (wxTheApp->CallOnInit())
            status = RUN_ALL_TESTS();
        else
            std::fprintf(stderr, "gui_tests: wextilApp::OnInit failed\n");

        for (wxWindow* window : wxTopLevelWindows)
            window->Destroy();
        wxTheApp->ProcessIdle();
        delete wxConfigBase::Set(nullptr);
        wxConfigBase::DontCreateOnDemand();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return status;
}
