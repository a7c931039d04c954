#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/config.h>
#include <wx/dataview.h>
#include <wx/dirdlg.h>
#include <wx/eventfilter.h>
#include <wx/filedlg.h>
#include <wx/filepicker.h>
#include <wx/image.h>
#include <wx/progdlg.h>
#include <wx/textctrl.h>

#include "DialogExpectations.h"
#include "app/window/HelpDialog.h"
#include "app/window/ModelDrawing.h"
#include "app/window/wextilFrame.h"
#include "batch/LevelTree.h"

namespace {

wxString wx(const std::string& utf8)
{
    return wxString::FromUTF8(utf8.c_str());
}

bool contains(const wxString& text, const std::string& part)
{
    return text.Find(wx(part)) != wxNOT_FOUND;
}

// A model without arrays: its COL2 entry is the 108-byte header alone.
SourceModel emptyModel()
{
    SourceModel model;
    model.name = "m";
    return model;
}

// Answers the folder dialog of a picker's browse button with Cancel and keeps its
// message, the text the user is asked.
class ExpectFolderDialog : public wxExpectModalBase<wxDirDialog, ExpectFolderDialog> {
public:
    explicit ExpectFolderDialog(wxString& message) : seen(&message) {}

protected:
    int OnInvoked(wxDirDialog* dialog) const override
    {
        *seen = dialog->GetMessage();
        return wxID_CANCEL;
    }

private:
    wxString* seen;
};

// The folder a browse button's dialog opens on while its field names none.
struct BrowseButton : wxGenericDirButton {
    static wxString initialFolder(wxWindow* button)
    {
        auto* browse = dynamic_cast<wxGenericDirButton*>(button);
        return browse ? browse->*(&BrowseButton::m_initialDir) : wxString("(no browse button)");
    }
};

// Answers the file dialog of "Save report…" with Cancel and keeps its title.
class ExpectSaveDialog : public wxExpectModalBase<wxFileDialog, ExpectSaveDialog> {
public:
    ExpectSaveDialog(wxString& message, wxString& folder) : seen(&message), in(&folder) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override
    {
        *seen = dialog->GetMessage();
        *in = dialog->GetDirectory();
        EXPECT_TRUE(dialog->HasFlag(wxFD_SAVE));
        return wxID_CANCEL;
    }

private:
    wxString* seen;
    wxString* in;
};

// A fresh main window for each test, destroyed afterwards.
class wextilFrameTest : public testing::Test {
protected:
    // Every window starts from no remembered folders.
    wextilFrameTest() : frame((wxConfigBase::Get()->DeleteAll(), new wextilFrame(nullptr, wxID_ANY))) {}

    ~wextilFrameTest() override
    {
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }

    template <typename T>
    T* control(wxWindowID id) const
    {
        return dynamic_cast<T*>(frame->FindWindow(id));
    }

    wxDirPickerCtrl* levelsPicker() const
    {
        return control<wxDirPickerCtrl>(wextilFrame::ID_DIRPICKERCTRL1);
    }
    wxDirPickerCtrl* outputPicker() const
    {
        return control<wxDirPickerCtrl>(wextilFrame::ID_DIRPICKERCTRL2);
    }
    wxButton* button() const { return control<wxButton>(wextilFrame::ID_BUTTON1); }
    wxCheckBox* fitBoundsBox() const { return control<wxCheckBox>(wextilFrame::ID_CHECKBOX1); }
    wxCheckBox* mergeBox() const { return control<wxCheckBox>(wextilFrame::ID_CHECKBOX2); }
    wxFilePickerCtrl* namesPicker() const
    {
        return control<wxFilePickerCtrl>(wextilFrame::ID_FILEPICKERCTRL1);
    }

    void setPaths(const std::string& levels, const std::string& output)
    {
        levelsPicker()->SetPath(wx(levels));
        outputPicker()->SetPath(wx(output));
    }

    // A click as the toolkit delivers it: from the button, up through the panel.
    void click()
    {
        wxCommandEvent event(wxEVT_BUTTON, wextilFrame::ID_BUTTON1);
        event.SetEventObject(button());
        button()->GetEventHandler()->ProcessEvent(event);
    }

    // Clicks and expects no box at all.
    void clickQuietly()
    {
        StrictDialogHook noBoxes(__FILE__, __LINE__);
        click();
    }

    // Clicks and answers exactly one message box; `buttonEnabled` tells whether the
    // button was enabled while the box was up.
    ShownBox clickExpectingBox(bool* buttonEnabled = nullptr)
    {
        ShownBox box;
        wxTEST_DIALOG(click(), ExpectBox(box, [&] {
                          if (buttonEnabled)
                              *buttonEnabled = button()->IsEnabled();
                      }));
        EXPECT_EQ(box.count, 1);
        return box;
    }

    // Clicks and answers exactly one result box; `buttonEnabled` tells whether the
    // button was enabled while the box was up.
    ShownResult clickExpectingResult(bool* buttonEnabled = nullptr)
    {
        ShownResult result;
        wxTEST_DIALOG(click(), ExpectResult(result, [&](RunResultDialog*) {
                          if (buttonEnabled)
                              *buttonEnabled = button()->IsEnabled();
                      }));
        EXPECT_EQ(result.count, 1);
        return result;
    }

    wextilFrame* frame;
};

TEST(wextilAppTest, StartUpShowsTheMainWindowWithImageHandlersAndIcon)
{
    wextilFrame* main = dynamic_cast<wextilFrame*>(wxTheApp->GetTopWindow());
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->IsShown());
    EXPECT_EQ(main->GetParent(), nullptr);
    // All image handlers, not only the built-in BMP one.
    EXPECT_NE(wxImage::FindHandler(wxBITMAP_TYPE_PNG), nullptr);
    EXPECT_NE(wxImage::FindHandler(wxBITMAP_TYPE_JPEG), nullptr);

    wxIcon icon = main->GetIcon();
    ASSERT_TRUE(icon.IsOk());
    EXPECT_EQ(icon.GetWidth(), 32);
    EXPECT_EQ(icon.GetHeight(), 32);
}

TEST_F(wextilFrameTest, CaptionsAreThoseOfTheWindow)
{
    EXPECT_EQ(frame->GetTitle(), "Vantrel col converter");
    auto* levelsLabel = control<wxStaticText>(wextilFrame::ID_STATICTEXT1);
    auto* outputLabel = control<wxStaticText>(wextilFrame::ID_STATICTEXT2);
    ASSERT_NE(levelsLabel, nullptr);
    ASSERT_NE(outputLabel, nullptr);
    EXPECT_EQ(levelsLabel->GetLabelText(), "Levels folder:");
    EXPECT_EQ(outputLabel->GetLabelText(), "Output folder:");
    // The letters of Alt+L and Alt+O are the labels' mnemonics, shown underlined.
    EXPECT_EQ(levelsLabel->GetLabel(), "&Levels folder:");
    EXPECT_EQ(outputLabel->GetLabel(), "&Output folder:");
    ASSERT_NE(button(), nullptr);
    EXPECT_EQ(button()->GetLabel(), "convert");
    EXPECT_TRUE(button()->IsEnabled());
    EXPECT_TRUE(levelsPicker()->GetPath().empty());
    EXPECT_TRUE(outputPicker()->GetPath().empty());
}

TEST_F(wextilFrameTest, BrowseButtonsAskForTheirFolder)
{
    const struct {
        wxDirPickerCtrl* picker;
        const char* message;
    } cases[] = {
        {levelsPicker(), "Select a directory with Vantrel levels"},
        {outputPicker(), "Select a directory for output"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // A folder picker has a text field beside its browse button.
        EXPECT_NE(c.picker->GetTextCtrl(), nullptr);
        EXPECT_TRUE(c.picker->HasFlag(wxDIRP_DIR_MUST_EXIST));
        wxWindow* browse = c.picker->GetPickerCtrl();
        ASSERT_NE(browse, nullptr);

        // A field that names no folder browses from the home folder, not from an
        // empty list of recent files.
        EXPECT_EQ(BrowseButton::initialFolder(browse), wxGetHomeDir());

        wxString message;
        wxCommandEvent event(wxEVT_BUTTON, browse->GetId());
        event.SetEventObject(browse);
        wxTEST_DIALOG(browse->GetEventHandler()->ProcessEvent(event),
                      ExpectFolderDialog(message));
        EXPECT_EQ(message, c.message);
        EXPECT_TRUE(c.picker->GetPath().empty()); // cancelled: nothing chosen
    }
}

TEST_F(wextilFrameTest, StyleAllowsMinimiseAndCloseButNoResizing)
{
    EXPECT_TRUE(frame->HasFlag(wxCAPTION));
    EXPECT_TRUE(frame->HasFlag(wxMINIMIZE_BOX));
    EXPECT_TRUE(frame->HasFlag(wxCLOSE_BOX));
    EXPECT_FALSE(frame->HasFlag(wxRESIZE_BORDER));
    EXPECT_FALSE(frame->HasFlag(wxMAXIMIZE_BOX));
    EXPECT_EQ(frame->GetName(), "id");
}

TEST_F(wextilFrameTest, ControlsCarryTheirIdsAndNames)
{
    const struct {
        wxWindowID id;
        const char* name;
        bool (*isRightKind)(wxWindow*);
    } controls[] = {
        {wextilFrame::ID_STATICTEXT1, "ID_STATICTEXT1",
         [](wxWindow* w) { return dynamic_cast<wxStaticText*>(w) != nullptr; }},
        {wextilFrame::ID_STATICTEXT2, "ID_STATICTEXT2",
         [](wxWindow* w) { return dynamic_cast<wxStaticText*>(w) != nullptr; }},
        {wextilFrame::ID_DIRPICKERCTRL1, "ID_DIRPICKERCTRL1",
         [](wxWindow* w) { return dynamic_cast<wxDirPickerCtrl*>(w) != nullptr; }},
        {wextilFrame::ID_DIRPICKERCTRL2, "ID_DIRPICKERCTRL2",
         [](wxWindow* w) { return dynamic_cast<wxDirPickerCtrl*>(w) != nullptr; }},
        {wextilFrame::ID_BUTTON1, "ID_BUTTON1",
         [](wxWindow* w) { return dynamic_cast<wxButton*>(w) != nullptr; }},
        {wextilFrame::ID_PANEL1, "ID_PANEL1",
         [](wxWindow* w) { return dynamic_cast<wxPanel*>(w) != nullptr; }},
        {wextilFrame::ID_CHECKBOX1, "ID_CHECKBOX1",
         [](wxWindow* w) { return dynamic_cast<wxCheckBox*>(w) != nullptr; }},
        {wextilFrame::ID_STATICTEXT3, "ID_STATICTEXT3",
         [](wxWindow* w) { return dynamic_cast<wxStaticText*>(w) != nullptr; }},
        {wextilFrame::ID_FILEPICKERCTRL1, "ID_FILEPICKERCTRL1",
         [](wxWindow* w) { return dynamic_cast<wxFilePickerCtrl*>(w) != nullptr; }},
    };
    std::set<wxWindowID> distinct;
    for (size_t i = 0; i < std::size(controls); ++i) {
        SCOPED_TRACE(controls[i].name);
        distinct.insert(controls[i].id);
        wxWindow* window = frame->FindWindow(controls[i].id);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(controls[i].isRightKind(window));
        EXPECT_EQ(window->GetName(), controls[i].name);
        // Drawn from the id generator one after another, in this order.
        if (i > 0) {
            EXPECT_EQ(std::abs(controls[i].id - controls[i - 1].id), 1);
            EXPECT_EQ(controls[i].id - controls[i - 1].id, controls[1].id - controls[0].id);
        }
    }
    EXPECT_EQ(distinct.size(), std::size(controls));
    EXPECT_EQ(button()->GetParent()->GetId(), wextilFrame::ID_PANEL1);
}

TEST_F(wextilFrameTest, LabelsLeftOfPickersThenTheCheckBoxAndTheButtonBelow)
{
    frame->Show();
    frame->Layout();
    wxRect levelsLabel = control<wxStaticText>(wextilFrame::ID_STATICTEXT1)->GetRect();
    wxRect outputLabel = control<wxStaticText>(wextilFrame::ID_STATICTEXT2)->GetRect();
    wxRect levels = levelsPicker()->GetRect();
    wxRect output = outputPicker()->GetRect();
    wxRect panel = control<wxPanel>(wextilFrame::ID_PANEL1)->GetRect();
    wxRect fitBounds = fitBoundsBox()->GetRect();

    EXPECT_LT(levelsLabel.GetRight(), levels.GetLeft());
    EXPECT_LT(outputLabel.GetRight(), output.GetLeft());
    EXPECT_LE(levels.GetBottom(), output.GetTop());
    EXPECT_LE(levelsLabel.GetBottom(), outputLabel.GetTop());
    // The check box lies below the folders, under the pickers, and above the button.
    EXPECT_LE(std::max(output.GetBottom(), outputLabel.GetBottom()), fitBounds.GetTop());
    EXPECT_GE(fitBounds.GetLeft(), output.GetLeft());
    EXPECT_LE(fitBounds.GetBottom(), panel.GetTop());
    // The panel spans both columns; the button fills it but for its border.
    EXPECT_EQ(panel.GetLeft(), 0);
    EXPECT_EQ(panel.GetWidth(), frame->GetClientSize().GetWidth());
    EXPECT_EQ(button()->GetRect().GetWidth(), panel.GetWidth() - 10);
    // The window is exactly as large as its layout needs, and no smaller.
    EXPECT_EQ(frame->GetClientSize(), frame->GetSizer()->GetMinSize());
    EXPECT_EQ(frame->GetMinClientSize(), frame->GetSizer()->GetMinSize());
}

TEST_F(wextilFrameTest, MissingPathShowsOneBoxNamingTheFolderAndTouchesNothing)
{
    TempDir root;
    writeFile(root / "levels/A/x.col", sourceFile({emptyModel()}));
    ::mkdir((root / "out").c_str(), 0755);
    const struct {
        std::string levels, output;
        const char* folder;
    } cases[] = {
        {"", "", "Neither the levels folder nor the output folder is chosen."},
        {root / "levels", "", "The output folder is not chosen."},
        {"", root / "out", "The levels folder is not chosen."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("levels '" + c.levels + "', output '" + c.output + "'");
        setPaths(c.levels, c.output);
        ShownBox box;
        wxTEST_DIALOG(click(), ExpectBox(box));
        EXPECT_EQ(box.count, 1);
        EXPECT_EQ(box.message, "path missing");
        EXPECT_EQ(box.caption, "Message");
        EXPECT_EQ(box.details, c.folder);
        EXPECT_TRUE(button()->IsEnabled());
        EXPECT_TRUE(folderEntries(root / "out").empty());
    }
}

TEST_F(wextilFrameTest, CleanRunConvertsTheTreeAndShowsTheCounts)
{
    TempDir root;
    writeFile(root / "levels/A/x.col", sourceFile({cleanModel("a")}));
    writeFile(root / "levels/deep/B/y.col", sourceFile({cleanModel("b1"), cleanModel("b2")}));
    writeFile(root / "levels/B/notes.txt", "not a collision file");
    ::mkdir((root / "out").c_str(), 0755);
    setPaths(root / "levels", root / "out");

    ShownResult result = clickExpectingResult();

    EXPECT_EQ(result.headline, "Done: 2 files converted, 3 models.");
    EXPECT_EQ(result.counts, "2 of 2 files converted, 3 models, 0 failed, 0 skipped, 0 warnings");
    EXPECT_TRUE(result.details.empty());
    EXPECT_TRUE(result.rows.empty());
    EXPECT_FALSE(result.error);
    EXPECT_EQ(folderEntries(root / "out"), (std::vector<std::string>{"A.col", "B.col"}));
    std::vector<uint8_t> a = readFile(root / "out/A.col");
    ASSERT_EQ(a.size(), 128u);
    EXPECT_EQ(std::string(a.begin(), a.begin() + 4), "COL2");
    EXPECT_EQ(readFile(root / "out/B.col").size(), 2 * 128u);
    EXPECT_TRUE(button()->IsEnabled());
}

TEST_F(wextilFrameTest, LevelsFolderWithoutSourcesSaysSo)
{
    const char* trees[] = {"empty", "only a text file"};
    for (const char* tree : trees) {
        SCOPED_TRACE(tree);
        TempDir root;
        ::mkdir((root / "levels").c_str(), 0755);
        if (std::string(tree) != "empty")
            writeFile(root / "levels/A/readme.txt", "no levels here");
        ::mkdir((root / "out").c_str(), 0755);
        setPaths(root / "levels", root / "out");

        ShownResult result = clickExpectingResult();

        EXPECT_EQ(result.headline, wx("No *.col files were found below " + root / "levels" + "."));
        EXPECT_TRUE(result.counts.empty());
        EXPECT_TRUE(result.details.empty());
        EXPECT_TRUE(folderEntries(root / "out").empty());
        EXPECT_TRUE(button()->IsEnabled());
    }
}

// The box names the folder, its control characters (a right-to-left override here)
// shown as '?'.
TEST_F(wextilFrameTest, MissingLevelsFolderSaysItDoesNotExist)
{
    TempDir root;
    ::mkdir((root / "out").c_str(), 0755);
    setPaths(root / "no such \xE2\x80\xAElevels", root / "out");

    ShownBox box = clickExpectingBox();

    EXPECT_EQ(box.message, "The levels folder does not exist.");
    EXPECT_EQ(box.details, wx(root / "no such ?levels"));
    EXPECT_TRUE(box.style & wxICON_ERROR);
    EXPECT_TRUE(folderEntries(root / "out").empty());
    EXPECT_TRUE(button()->IsEnabled());
}

// A missing output folder is offered to be created: Yes creates it and converts,
// No stops with nothing written.
TEST_F(wextilFrameTest, MissingOutputFolderIsOfferedToBeCreated)
{
    const struct {
        int answer;
        bool created;
    } cases[] = {{wxYES, true}, {wxNO, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.created ? "Yes" : "No");
        TempDir root;
        writeFile(root / "levels/A/x.col", sourceFile({emptyModel()}));
        setPaths(root / "levels", root / "new/out");

        ShownBox offer;
        ShownResult result;
        if (c.created) {
            wxTEST_DIALOG(click(), ExpectBox(offer, {}, c.answer), ExpectResult(result));
        } else {
            wxTEST_DIALOG(click(), ExpectBox(offer, {}, c.answer));
        }

        EXPECT_EQ(offer.count, 1);
        EXPECT_EQ(offer.message, "The output folder does not exist. Create it?");
        EXPECT_EQ(offer.details, wx(root / "new/out"));
        EXPECT_TRUE(offer.style & wxYES_NO);
        EXPECT_EQ(result.count, c.created ? 1 : 0);
        if (c.created) {
            EXPECT_EQ(folderEntries(root / "new/out"), std::vector<std::string>{"A.col"});
            EXPECT_EQ(readFile(root / "new/out/A.col").size(), 108u);
        } else {
            EXPECT_FALSE(fileExists(root / "new"));
        }
        EXPECT_TRUE(button()->IsEnabled());
    }
}

// A failing file stops the run with one box naming the file and the message; the
// button is enabled again before the box appears.
TEST_F(wextilFrameTest, FailingFileShowsItsPathAndMessage)
{
    SourceModel withBox = emptyModel();
    withBox.boxes.resize(1);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"shorter than its limit field", {1, 0},
         "failed reading 4 Byte from file: the file ends at byte 2, in its header"},
        {"a model with boxes", sourceFile({withBox}),
         "not suported: model \"m\" has 1 boxes; boxes of Vantrel files are not converted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        writeFile(root / "levels/A/bad.col", c.bytes);
        ::mkdir((root / "out").c_str(), 0755);
        setPaths(root / "levels", root / "out");

        bool enabledDuringBox = false;
        ShownResult result = clickExpectingResult(&enabledDuringBox);

        EXPECT_EQ(result.headline, "A file could not be converted; the run stopped there.");
        EXPECT_EQ(result.rows, std::vector<std::string>{"failure | A.col | A/bad.col | " +
                                                        std::string(c.message) + " | "});
        EXPECT_EQ(result.counts,
                  "0 of 1 file converted, 0 models, 1 failed, 0 skipped, 0 warnings");
        EXPECT_TRUE(result.error);
        EXPECT_TRUE(enabledDuringBox);
        EXPECT_TRUE(button()->IsEnabled());
        EXPECT_TRUE(folderEntries(root / "out").empty());
    }
}

// A folder the listing cannot examine (here: past the longest path the system takes)
// is work not done: the box shows it as a failure, and the other sources convert.
TEST_F(wextilFrameTest, FolderThatCannotBeExaminedIsAFailure)
{
    TempDir root;
    const std::string name(200, 'd');
    writeFile(root / "levels/A/x.col", sourceFile({emptyModel()}));
    writeFileAtDepth(root / "levels", name, PATH_MAX / (name.size() + 1) + 2, "far.col",
                     sourceFile({emptyModel()}));
    ::mkdir((root / "out").c_str(), 0755);
    setPaths(root / "levels", root / "out");

    ShownResult result = clickExpectingResult();

    EXPECT_TRUE(result.error);
    EXPECT_TRUE(contains(result.details, "File name too long")) << result.details.utf8_string();
    EXPECT_EQ(folderEntries(root / "out"), std::vector<std::string>{"A.col"});
    removeDeepTree(root / "levels");
}

TEST_F(wextilFrameTest, FailureStopsTheRunAndKeepsEarlierOutputs)
{
    TempDir root;
    // The listing gives sub-folders before the files beside them: good/ok.col first.
    writeFile(root / "levels/good/ok.col", sourceFile({cleanModel("ok")}));
    writeFile(root / "levels/bad.col", std::vector<uint8_t>{1});
    ::mkdir((root / "out").c_str(), 0755);
    setPaths(root / "levels", root / "out");

    ShownResult result = clickExpectingResult();

    EXPECT_EQ(result.rows, std::vector<std::string>{
                               "failure | levels.col | bad.col | failed reading 4 Byte from file: "
                               "the file ends at byte 1, in its header | "});
    EXPECT_EQ(result.counts, "1 of 2 files converted, 1 model, 1 failed, 0 skipped, 0 warnings");
    EXPECT_EQ(folderEntries(root / "out"), std::vector<std::string>{"good.col"});
    EXPECT_EQ(readFile(root / "out/good.col").size(), 128u);
    EXPECT_TRUE(button()->IsEnabled());
}

TEST_F(wextilFrameTest, LossIsToldOnceAtTheEnd)
{
    TempDir root;
    SourceModel far = cleanModel("far");
    far.vertices = {{300.0f, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    far.faces = {{0, 1, 2}};
    writeFile(root / "levels/A/far.col", sourceFile({far}));
    writeFile(root / "levels/B/near.col", sourceFile({cleanModel("near")}));
    ::mkdir((root / "out").c_str(), 0755);
    setPaths(root / "levels", root / "out");

    ShownResult result = clickExpectingResult();

    EXPECT_EQ(result.headline, "The conversion finished with warnings.");
    // The loss, and the game check that finds the vertex outside the bounds.
    EXPECT_EQ(result.counts, "2 of 2 files converted, 2 models, 0 failed, 0 skipped, 2 warnings");
    EXPECT_FALSE(result.error);
    ASSERT_EQ(result.rows.size(), 2u);
    EXPECT_EQ(result.rows[0].rfind("warning | A.col | A/far.col | 1 vertex component outside "
                                   "the COL2 range",
                                   0),
              0u)
        << result.rows[0];
    EXPECT_TRUE(contains(wx(result.rows[0]), "the game moves the point to -256 m on that axis | "
                                             "\"far\""))
        << result.rows[0];
    EXPECT_EQ(result.rows[1].rfind("warning | A.col | A/far.col | 1 model has vertices, spheres "
                                   "or boxes outside its bounds",
                                   0),
              0u)
        << result.rows[1];
    EXPECT_EQ(result.topicCounts,
              "1 output with vertices beyond the COL2 range, 1 with models outside their bounds");
    EXPECT_TRUE(result.chosenSentence.StartsWith("A/far.col: 1 vertex component outside"));
    EXPECT_TRUE(result.chosenSentence.EndsWith(" on that axis (first: \"far\")"))
        << result.chosenSentence.utf8_string();
    EXPECT_EQ(folderEntries(root / "out"), (std::vector<std::string>{"A.col", "B.col"}));
    EXPECT_TRUE(button()->IsEnabled());
}

TEST_F(wextilFrameTest, SkippedEntriesAreCountedAndListed)
{
    TempDir root;
    writeFile(root / "levels/A/x.col", sourceFile({cleanModel("x")}));
    ASSERT_EQ(::mkfifo((root / "levels/A/pipe.col").c_str(), 0644), 0);
    ::mkdir((root / "out").c_str(), 0755);
    setPaths(root / "levels", root / "out");

    ShownResult result = clickExpectingResult();

    EXPECT_EQ(result.counts, "1 of 1 file converted, 1 model, 0 failed, 1 skipped, 0 warnings");
    EXPECT_EQ(result.rows, std::vector<std::string>{"skipped |  | A/pipe.col | not a regular file | "});
}

// Many notices with long paths: the box stays within the screen, and its report
// holds every one of them, also in the file "Save report…" writes.
TEST_F(wextilFrameTest, ManyNoticesStayWithinTheScreenAndAllAreReported)
{
    TempDir root;
    const std::string folder =
        root / ("levels/" + std::string(120, 'l') + "/" + std::string(60, 'e') + "/A");
    // 60 sources named after one folder: each after the first replaces the output.
    const int sources = 60;
    for (int i = 0; i < sources; ++i)
        writeFile(folder + "/x" + std::to_string(i) + ".col", sourceFile({cleanModel("m")}));
    ::mkdir((root / "out").c_str(), 0755);
    setPaths(root / "levels", root / "out");
    const std::string saved = root / "report.txt";

    ShownResult result;
    wxString reportText;
    wxString saveMessage;
    wxString saveFolder;
    bool savedReport = false;
    wxTEST_DIALOG(click(), ExpectResult(result, [&](RunResultDialog* dialog) {
                      // The button asks where to save; the writing is the dialog's own.
                      wxCommandEvent save(wxEVT_BUTTON, wxID_SAVE);
                      wxWindow* saveButton = dialog->FindWindow(wxID_SAVE);
                      ASSERT_NE(saveButton, nullptr);
                      EXPECT_EQ(saveButton->GetLabel(),
                                wxString::FromUTF8("Save report\xE2\x80\xA6"));
                      save.SetEventObject(saveButton);
                      dialog->ProcessWindowEvent(save);
                      savedReport = dialog->SaveReport(wx(saved));
                      reportText = dialog->ReportText();
                  }),
                  ExpectSaveDialog(saveMessage, saveFolder));

    EXPECT_EQ(result.count, 1);
    EXPECT_EQ(saveMessage, "Save report");
    // The report is about the outputs: the dialog starts where they are.
    EXPECT_EQ(saveFolder, wx(root / "out"));
    EXPECT_TRUE(savedReport);
    EXPECT_LE(result.size.GetHeight(), result.screen.GetHeight());
    EXPECT_LE(result.size.GetWidth(), result.screen.GetWidth());
    // Every source but the first converted replaced the output: one row each, sorted
    // by source below the output's name.
    ASSERT_EQ(result.rows.size(), size_t(sources - 1));
    std::vector<std::string> sorted = result.rows;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(result.rows, sorted);
    const std::string relative = folder.substr((root / "levels/").size());
    int replacing = 0;
    for (int i = 0; i < sources; ++i) {
        const std::string source = relative + "/x" + std::to_string(i) + ".col";
        replacing += int(std::count_if(result.rows.begin(), result.rows.end(),
                                       [&](const std::string& row) {
                                           return row.rfind("warning | A.col | " + source +
                                                                " | replaced ",
                                                            0) == 0;
                                       }));
    }
    EXPECT_EQ(replacing, sources - 1);
    EXPECT_EQ(result.topicCounts, "59 outputs with the name of an earlier output");
    // "Save report…" writes the headline, the counts and the same rows as text.
    EXPECT_EQ(result.details.Freq('\n'), sources); // the column names, then each row
    std::vector<uint8_t> file = readFile(saved);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(wxString::FromUTF8(reinterpret_cast<const char*>(file.data()), file.size()),
              reportText);
    EXPECT_TRUE(reportText.StartsWith(result.headline + "\n" + result.counts + "\n" +
                                      result.topicCounts + "\n\n"));
    EXPECT_TRUE(reportText.EndsWith(result.details));
    EXPECT_EQ(folderEntries(root / "out"), std::vector<std::string>{"A.col"});
}

// The result box lists one row per finding in a table: kind with its icon, output,
// source below the levels folder, what happened, the first model quoted; sorted by
// output, then source, whatever the listing order; every column sorts.
TEST_F(wextilFrameTest, ResultTableListsEveryFindingByOutputThenSource)
{
    TempDir root;
    SourceModel unnamed = emptyModel();
    unnamed.name = "";
    writeFile(root / "levels/a/Zed/x.col", sourceFile({unnamed}));
    writeFile(root / "levels/b/Yak/x.col", sourceFile({emptyModel()}));
    writeFile(root / "levels/c/Alpha/y.col", sourceFile({cleanModel("shared")}));
    writeFile(root / "levels/d/Alpha/z.col", sourceFile({cleanModel("shared")}));
    ASSERT_EQ(::mkfifo((root / "levels/p.col").c_str(), 0644), 0);
    ::mkdir((root / "out").c_str(), 0755);
    setPaths(root / "levels", root / "out");

    ShownResult result = clickExpectingResult();

    // The Alpha source listed first is in no output: the headline says so first.
    EXPECT_EQ(result.headline, "The conversion finished, but 1 file was replaced by a later "
                               "file of the same output name (1 model in no output).");
    EXPECT_EQ(result.counts, "4 of 4 files converted, 4 models, 1 file replaced by a later file "
                             "of the same output name (1 model in no output), 0 failed, "
                             "1 skipped, 3 warnings");
    EXPECT_EQ(result.topicCounts, "2 outputs with models that collide with nothing, 1 with the "
                                  "name of an earlier output");
    EXPECT_EQ(result.columns, (std::vector<std::string>{"Kind", "Output", "Source",
                                                        "What happened", "First model"}));
    // Which of the two Alpha sources comes first is the listing's to say.
    ASSERT_EQ(result.rows.size(), 4u);
    const bool cFirst = result.rows[1].find("converted before from " + root / "levels/c") !=
                        std::string::npos;
    const std::string later = cFirst ? "d/Alpha/z.col" : "c/Alpha/y.col";
    const std::string earlier = cFirst ? "c/Alpha/y.col" : "d/Alpha/z.col";
    EXPECT_EQ(result.rows,
              (std::vector<std::string>{
                  "skipped |  | p.col | not a regular file | ",
                  "warning | Alpha.col | " + later + " | replaced " + root / "out/Alpha.col" +
                      ", converted before from " + root / ("levels/" + earlier) + " | ",
                  "warning | Yak.col | b/Yak/x.col | 1 model has no spheres, boxes or faces and "
                  "collides with nothing | \"m\"",
                  "warning | Zed.col | a/Zed/x.col | 1 model has no spheres, boxes or faces and "
                  "collides with nothing | \"\"",
              }));
    EXPECT_TRUE(result.iconsShown);
    EXPECT_TRUE(result.columnsSort);
    // The first row is chosen: its whole sentence stands below the table.
    EXPECT_EQ(result.chosenSentence, "p.col: not a regular file");
}

// Answers the help of the result box with Close and keeps the text it showed.
class ExpectHelp : public wxExpectModalBase<HelpDialog, ExpectHelp> {
public:
    explicit ExpectHelp(wxString& text) : seen(&text) {}

protected:
    int OnInvoked(HelpDialog* dialog) const override
    {
        *seen = dialog->GetText();
        return wxID_OK;
    }

private:
    wxString* seen;
};

// Sources whose outputs have 1, 12 and 3 models without collision, and a named pipe.
struct CountedWarnings {
    CountedWarnings()
    {
        const std::pair<const char*, int> outputs[] = {{"A", 1}, {"B", 12}, {"C", 3}};
        for (const auto& output : outputs) {
            std::vector<SourceModel> models;
            for (int i = 0; i < output.second; ++i) {
                models.push_back(emptyModel());
                models.back().name = output.first + std::to_string(i);
            }
            writeFile(root / ("levels/" + std::string(output.first) + "/x.col"),
                      sourceFile(models));
        }
        ::mkfifo((root / "levels/p.col").c_str(), 0644);
        ::mkdir((root / "out").c_str(), 0755);
    }
    TempDir root;
};

// The choice above the table shows one kind of row; "What happened" sorts by the
// count as a number; "Save report…" writes the rows shown, in the order shown, and
// says where; the chosen row says what to do; "Help" shows what the warnings mean.
TEST_F(wextilFrameTest, ResultBoxShowsOneKindSortsSavesAndHelps)
{
    CountedWarnings tree;
    setPaths(tree.root / "levels", tree.root / "out");
    const std::string saved = tree.root / "report.txt";
    std::vector<wxString> labels;
    std::vector<std::string> topicRows, sortedRows, tableSorted;
    bool chosenStays = false;
    std::string chosenOutput;
    wxString remedy, note, helpText;
    bool written = false;
    wxString savedText;
    ShownResult result;
    wxTEST_DIALOG(click(), ExpectResult(result, [&](RunResultDialog* dialog) {
                      for (const RowFilter& filter : dialog->GetRowFilters())
                          labels.push_back(filter.label);
                      EXPECT_EQ(dialog->GetRowChoice()->GetCount(), labels.size());
                      dialog->ShowRows(2); // the topic
                      wxDataViewCtrl* table = dialog->GetTable();
                      for (unsigned row = 0; row < tableRowCount(table); ++row)
                          topicRows.push_back(tableText(table, row, 1).utf8_string());
                      remedy = dialog->GetRemedy();
                      // A click on the header of "What happened": the column becomes
                      // the sort key, and the model is asked to sort.
                      // The row chosen, B.col's, moves from the middle to the end.
                      table->Select(static_cast<wxDataViewVirtualListModel*>(table->GetModel())
                                        ->GetItem(1));
                      const ReportRow* chosen = dialog->GetChosenRow();
                      table->GetColumn(3)->SetSortOrder(true);
                      table->GetModel()->Resort();
                      for (const ReportRow* row : dialog->ShownRows())
                          sortedRows.push_back(row->text.utf8_string());
                      for (unsigned row = 0; row < tableRowCount(table); ++row)
                          tableSorted.push_back(tableText(table, row, 3).utf8_string());
                      chosenStays = chosen && dialog->GetChosenRow() == chosen;
                      chosenOutput = chosen ? chosen->output.utf8_string() : "";
                      written = dialog->SaveReport(wx(saved));
                      savedText = dialog->ReportText();
                      note = dialog->GetSavedNote();
                      wxCommandEvent help(wxEVT_BUTTON, wxID_HELP);
                      help.SetEventObject(dialog->FindWindow(wxID_HELP));
                      dialog->ProcessWindowEvent(help);
                  }),
                  ExpectHelp(helpText));

    EXPECT_EQ(labels, (std::vector<wxString>{"All rows (4)", "Skipped (1)",
                                             "models that collide with nothing (3)"}));
    EXPECT_EQ(topicRows, (std::vector<std::string>{"A.col", "B.col", "C.col"}));
    EXPECT_EQ(remedy, "What to do: Give the model collision in the source, or leave it out.");
    EXPECT_EQ(sortedRows, (std::vector<std::string>{
                              "1 model has no spheres, boxes or faces and collides with nothing",
                              "3 models have no spheres, boxes or faces and collide with nothing",
                              "12 models have no spheres, boxes or faces and collide with "
                              "nothing"}));
    EXPECT_EQ(tableSorted, sortedRows);
    EXPECT_TRUE(chosenStays);
    EXPECT_EQ(chosenOutput, "B.col");
    ASSERT_TRUE(written);
    std::vector<uint8_t> file = readFile(saved);
    EXPECT_EQ(wxString::FromUTF8(reinterpret_cast<const char*>(file.data()), file.size()),
              savedText);
    // The headline, the counts, the topics, an empty line, the column names, the rows.
    wxArrayString lines = wxSplit(savedText.BeforeLast('\n'), '\n', '\0');
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_TRUE(lines[5].StartsWith("warning\tA.col\tA/x.col\t1 model ")) << lines[5];
    EXPECT_TRUE(lines[6].StartsWith("warning\tC.col\tC/x.col\t3 models ")) << lines[6];
    EXPECT_TRUE(lines[7].StartsWith("warning\tB.col\tB/x.col\t12 models ")) << lines[7];
    EXPECT_EQ(note, "Saved 3 rows to " + wx(saved));
    EXPECT_TRUE(helpText.StartsWith("## What the warnings mean\n")) << helpText;
    EXPECT_TRUE(contains(helpText, "| warning | what the game does | what to do |"));
}

// Presses Cancel on the progress dialog, or closes the main window, as soon as the
// progress dialog of a run is up, while the run's first file is being converted.
class WhenProgressShows : public wxEventFilter {
public:
    explicit WhenProgressShows(std::function<void(wxGenericProgressDialog*)> act)
        : action(std::move(act))
    {
        wxEvtHandler::AddFilter(this);
    }
    ~WhenProgressShows() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent&) override
    {
        if (done)
            return Event_Skip;
        for (wxWindow* window : wxTopLevelWindows) {
            // Shown once all its controls exist.
            auto* progress = dynamic_cast<wxGenericProgressDialog*>(window);
            if (progress && progress->IsShown()) {
                done = true;
                message = progress->GetMessage();
                action(progress);
                break;
            }
        }
        return Event_Skip;
    }

    bool done = false;
    wxString message;

private:
    std::function<void(wxGenericProgressDialog*)> action;
};

struct ThreeSources {
    ThreeSources()
    {
        for (const char* folder : {"A", "B", "C"})
            writeFile(root / ("levels/" + std::string(folder) + "/x.col"),
                      sourceFile({cleanModel(folder)}));
        ::mkdir((root / "out").c_str(), 0755);
    }
    TempDir root;
};

TEST_F(wextilFrameTest, CancelKeepsTheFileBeingWrittenAndWritesNoOther)
{
    ThreeSources tree;
    setPaths(tree.root / "levels", tree.root / "out");
    frame->SetProgressDelay(0);
    WhenProgressShows pressCancel([](wxGenericProgressDialog* progress) {
        wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
        progress->ProcessWindowEvent(cancel);
    });

    ShownResult result = clickExpectingResult();

    EXPECT_TRUE(pressCancel.done);
    // The listing goes on beside the conversion: at the first file it may not have
    // reached the last folder yet.
    EXPECT_TRUE(pressCancel.message.StartsWith("Converting file 1 of 3:\n") ||
                pressCancel.message.StartsWith("Converting file 1 of 1 listed so far:\n") ||
                pressCancel.message.StartsWith("Converting file 1 of 2 listed so far:\n"))
        << pressCancel.message.utf8_string();
    EXPECT_EQ(result.headline, "Cancelled: 1 file converted before the stop.");
    EXPECT_EQ(result.counts, "1 of 3 files converted, 1 model, 0 failed, 0 skipped, 0 warnings, "
                             "2 not tried (the run was cancelled)");
    std::vector<std::string> written = folderEntries(tree.root / "out");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(readFile(tree.root / "out/" + written[0]).size(), 128u);
    EXPECT_TRUE(button()->IsEnabled());
}

// A close request during a run stops it like Cancel; the window closes once the
// run is over, without a box.
TEST_F(wextilFrameTest, CloseDuringARunStopsItAndThenCloses)
{
    ThreeSources tree;
    setPaths(tree.root / "levels", tree.root / "out");
    frame->Show();
    frame->SetProgressDelay(0);
    WhenProgressShows closeWindow([this](wxGenericProgressDialog*) { frame->Close(); });

    clickQuietly();

    EXPECT_TRUE(closeWindow.done);
    EXPECT_EQ(folderEntries(tree.root / "out").size(), 1u);
    EXPECT_TRUE(wxPendingDelete.Member(frame));
}

// A run that takes less than the delay shows no progress dialog at all.
TEST_F(wextilFrameTest, ShortRunShowsNoProgress)
{
    ThreeSources tree;
    setPaths(tree.root / "levels", tree.root / "out");
    WhenProgressShows noticeProgress([](wxGenericProgressDialog*) {});

    clickExpectingResult();

    EXPECT_FALSE(noticeProgress.done);
    EXPECT_EQ(folderEntries(tree.root / "out").size(), 3u);
}

TEST_F(wextilFrameTest, FocusIsOnTheButtonAfterARun)
{
    ThreeSources tree;
    frame->Show();
    frame->Raise();
    setPaths(tree.root / "levels", tree.root / "out");
    levelsPicker()->GetTextCtrl()->SetFocus();

    clickExpectingResult();

    EXPECT_EQ(wxWindow::FindFocus(), button());
}

// Enter in a path field does what the button does, once the key has been dealt
// with: the run, or first the question whether to create a missing output folder,
// which names it from the root also when it was typed relative.
TEST_F(wextilFrameTest, EnterInAPathFieldStartsTheRun)
{
    for (wxDirPickerCtrl* picker : {levelsPicker(), outputPicker()}) {
        SCOPED_TRACE(picker->GetName().utf8_string());
        const auto enter = [&] {
            wxKeyEvent key(wxEVT_CHAR_HOOK);
            key.m_keyCode = WXK_RETURN;
            key.SetEventObject(picker->GetTextCtrl());
            frame->ProcessWindowEvent(key);
            wxTheApp->ProcessPendingEvents();
        };
        ThreeSources tree;
        setPaths(tree.root / "levels", tree.root / "out");
        ShownResult result;
        wxTEST_DIALOG(enter(), ExpectResult(result));
        EXPECT_EQ(result.count, 1);
        EXPECT_EQ(folderEntries(tree.root / "out").size(), 3u);

        // A relative output folder that does not exist: the question, answered No.
        const wxString missing = "wextil-no-such-folder";
        ASSERT_FALSE(wxDirExists(missing));
        levelsPicker()->SetPath(wx(tree.root / "levels"));
        outputPicker()->SetPath(missing);
        ShownBox offer;
        wxTEST_DIALOG(enter(), ExpectBox(offer, {}, wxNO));
        EXPECT_EQ(offer.message, "The output folder does not exist. Create it?");
        EXPECT_EQ(offer.details, wxGetCwd() + "/" + missing);
        EXPECT_FALSE(wxDirExists(missing));
    }
}

TEST_F(wextilFrameTest, PathFieldsShowAboutFortyFiveCharacters)
{
    frame->Show();
    frame->Layout();
    const wxString path = "/home/someone/games/vantrel/levels/harbour/dock";
    ASSERT_GE(path.length(), 45u);
    for (wxDirPickerCtrl* picker : {levelsPicker(), outputPicker()}) {
        wxTextCtrl* text = picker->GetTextCtrl();
        EXPECT_GE(text->GetClientSize().GetWidth(), text->GetTextExtent(path).GetWidth());
    }
    // Still no resize border: the window is as wide as its fields need.
    EXPECT_FALSE(frame->HasFlag(wxRESIZE_BORDER));
}

// Alt+L and Alt+O move to the path fields, as the first letters of their labels.
TEST_F(wextilFrameTest, AltKeysMoveToThePathFields)
{
    frame->Show();
    frame->Raise();
    const struct {
        char key;
        wxPickerBase* picker;
    } cases[] = {{'L', levelsPicker()}, {'O', outputPicker()}, {'N', namesPicker()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        button()->SetFocus();
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = c.key;
        key.m_altDown = true;
        const int command = frame->GetAcceleratorTable()->GetCommand(key);
        ASSERT_NE(command, -1);
        wxCommandEvent menu(wxEVT_MENU, command);
        frame->ProcessWindowEvent(menu);
        EXPECT_EQ(wxWindow::FindFocus(), c.picker->GetTextCtrl());
    }
}

#ifdef __WXGTK__
// The accessibility calls of GTK and ATK, looked up in the toolkit's libraries (the
// tests build without their headers).
struct Atk {
    template <typename F>
    static F call(const char* name)
    {
        return reinterpret_cast<F>(::dlsym(RTLD_DEFAULT, name));
    }
    struct PointerArray {
        void** pdata;
        unsigned len;
    };
    void* (*mnemonicWidget)(void*) = call<void* (*)(void*)>("gtk_label_get_mnemonic_widget");
    void* (*accessible)(void*) = call<void* (*)(void*)>("gtk_widget_get_accessible");
    const char* (*name)(void*) = call<const char* (*)(void*)>("atk_object_get_name");
    void* (*relations)(void*) = call<void* (*)(void*)>("atk_object_ref_relation_set");
    int (*relationType)(const char*) = call<int (*)(const char*)>("atk_relation_type_for_name");
    void* (*relationOfType)(void*, int) =
        call<void* (*)(void*, int)>("atk_relation_set_get_relation_by_type");
    PointerArray* (*targets)(void*) = call<PointerArray* (*)(void*)>("atk_relation_get_target");
    void (*unref)(void*) = call<void (*)(void*)>("g_object_unref");

    bool found() const
    {
        return mnemonicWidget && accessible && name && relations && relationType &&
               relationOfType && targets && unref;
    }

    // The name a screen reader gives a field: that of the label it is labelled by.
    std::string labelledBy(void* widget) const
    {
        void* set = relations(accessible(widget));
        void* relation = set ? relationOfType(set, relationType("labelled-by")) : nullptr;
        PointerArray* labels = relation ? targets(relation) : nullptr;
        std::string text = labels && labels->len == 1 && name(labels->pdata[0])
                               ? name(labels->pdata[0])
                               : "";
        if (set)
            unref(set);
        return text;
    }
};

// A screen reader reads each path field by its label: GTK's mnemonic widget of the
// label is the field's entry, and the entry's accessible object is labelled by the
// label's, which is named with the label's text.
TEST_F(wextilFrameTest, LabelsNameTheirFields)
{
    Atk atk;
    ASSERT_TRUE(atk.found());
    const struct {
        wxWindowID label;
        wxPickerBase* picker;
        const char* name;
    } cases[] = {{wextilFrame::ID_STATICTEXT1, levelsPicker(), "Levels folder:"},
                 {wextilFrame::ID_STATICTEXT2, outputPicker(), "Output folder:"},
                 {wextilFrame::ID_STATICTEXT3, namesPicker(), "Names file:"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wxStaticText* label = control<wxStaticText>(c.label);
        void* field = c.picker->GetTextCtrl()->GetHandle();
        EXPECT_EQ(atk.mnemonicWidget(label->GetHandle()), field);
        EXPECT_EQ(atk.labelledBy(field), c.name);
    }
}
#endif

// The paths the pickers of a window started now show.
std::pair<wxString, wxString> pathsAtStart()
{
    wextilFrame* next = new wextilFrame(nullptr, wxID_ANY);
    auto* levels =
        dynamic_cast<wxDirPickerCtrl*>(next->FindWindow(wextilFrame::ID_DIRPICKERCTRL1));
    auto* output =
        dynamic_cast<wxDirPickerCtrl*>(next->FindWindow(wextilFrame::ID_DIRPICKERCTRL2));
    std::pair<wxString, wxString> paths(levels->GetPath(), output->GetPath());
    next->Destroy();
    wxTheApp->ProcessIdle();
    return paths;
}

// The check box "Fit bounds to the geometry": off at first; ticked, the run grows the
// bounds that miss the geometry and says so, and the check box is off again only
// when the user unticks it.
TEST_F(wextilFrameTest, FitBoundsCheckBoxGrowsTheBoundsThatMiss)
{
    EXPECT_EQ(fitBoundsBox()->GetLabel(), "Fit bounds to the geometry");
    EXPECT_FALSE(fitBoundsBox()->GetValue());
    TempDir root;
    SourceModel loose = cleanModel("loose");
    loose.spheres[0].x = 3;
    writeFile(root / "levels/A/x.col", sourceFile({loose}));
    ::mkdir((root / "out").c_str(), 0755);
    setPaths(root / "levels", root / "out");

    ShownResult plain = clickExpectingResult();
    EXPECT_TRUE(contains(plain.details, "outside its bounds")) << plain.details.utf8_string();
    EXPECT_TRUE(contains(plain.details, "Fit bounds to the geometry")) << plain.details.utf8_string();
    std::vector<uint8_t> before = readFile(root / "out/A.col");

    fitBoundsBox()->SetValue(true);
    bool enabledDuringRun = true;
    ShownResult fitted;
    wxTEST_DIALOG(click(), ExpectResult(fitted, [&](RunResultDialog*) {
                      enabledDuringRun = fitBoundsBox()->IsEnabled();
                  }));
    EXPECT_TRUE(contains(fitted.counts, "bounds grown for 1 model"))
        << fitted.details.utf8_string();
    EXPECT_FALSE(contains(fitted.details, "outside its bounds")) << fitted.details.utf8_string();
    std::vector<uint8_t> after = readFile(root / "out/A.col");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(after, before);
    EXPECT_TRUE(fitBoundsBox()->IsEnabled());
    EXPECT_TRUE(fitBoundsBox()->GetValue());
}

// Whether the check box of a window started now is ticked. The window is deleted
// with the test's own, when the test ends (which may have closed its window).
// Whether the check box `id` is ticked in a window started now.
bool tickedAtStart(wxWindowID id)
{
    wextilFrame* next = new wextilFrame(nullptr, wxID_ANY);
    bool ticked = dynamic_cast<wxCheckBox*>(next->FindWindow(id))->GetValue();
    next->Destroy();
    return ticked;
}

// Each check box is remembered for the next start, at a run and when the window closes.
TEST_F(wextilFrameTest, CheckBoxesAreRememberedForTheNextStart)
{
    for (wxWindowID id : {wextilFrame::ID_CHECKBOX1, wextilFrame::ID_CHECKBOX2}) {
        SCOPED_TRACE(id);
        TempDir root;
        writeFile(root / "levels/A/x.col", sourceFile({emptyModel()}));
        ::mkdir((root / "out").c_str(), 0755);
        setPaths(root / "levels", root / "out");
        EXPECT_FALSE(tickedAtStart(id));
        control<wxCheckBox>(id)->SetValue(true);
        clickExpectingResult();
        EXPECT_TRUE(tickedAtStart(id));
        control<wxCheckBox>(id)->SetValue(false);
        clickExpectingResult();
        EXPECT_FALSE(tickedAtStart(id));
    }
    // Closing the window remembers them too.
    fitBoundsBox()->SetValue(true);
    mergeBox()->SetValue(true);
    frame->Close(true);
    EXPECT_TRUE(wxPendingDelete.Member(frame));
    EXPECT_TRUE(tickedAtStart(wextilFrame::ID_CHECKBOX1));
    EXPECT_TRUE(tickedAtStart(wextilFrame::ID_CHECKBOX2));
}

// "Put all files of a folder into one output" writes the entries of every source of
// an output name into it, in listing order; unticked, the file listed last replaces
// the others.
TEST_F(wextilFrameTest, MergeCheckBoxKeepsEverySourceOfAnOutput)
{
    EXPECT_EQ(mergeBox()->GetLabel(), "Put all files of a folder into one output");
    EXPECT_FALSE(mergeBox()->GetValue());
    TempDir root;
    writeFile(root / "levels/A/x.col", sourceFile({cleanModel("first")}));
    writeFile(root / "levels/A/y.col", sourceFile({cleanModel("second")}));
    ::mkdir((root / "out").c_str(), 0755);
    setPaths(root / "levels", root / "out");

    ShownResult replaced = clickExpectingResult();
    EXPECT_TRUE(contains(replaced.counts, "1 file replaced by a later file of the same output "
                                          "name (1 model in no output)"))
        << replaced.counts.utf8_string();
    EXPECT_EQ(readFile(root / "out/A.col").size(), 128u);

    mergeBox()->SetValue(true);
    ShownResult merged = clickExpectingResult();
    EXPECT_EQ(merged.headline, "Done: 2 files converted, 2 models.");
    const std::vector<uint8_t> both = readFile(root / "out/A.col");
    ASSERT_EQ(both.size(), 256u);
    EXPECT_EQ(std::string(both.begin() + 8, both.begin() + 13), "first");
    EXPECT_EQ(std::string(both.begin() + 128 + 8, both.begin() + 128 + 14), "second");
    EXPECT_TRUE(mergeBox()->IsEnabled());
}

TEST_F(wextilFrameTest, FoldersAreRememberedForTheNextStart)
{
    TempDir root;
    writeFile(root / "levels/A/x.col", sourceFile({emptyModel()}));
    ::mkdir((root / "out").c_str(), 0755);
    setPaths(root / "levels", root / "out");
    clickExpectingResult();

    EXPECT_EQ(pathsAtStart(), std::make_pair(wx(root / "levels"), wx(root / "out")));
    // A folder typed from the home folder ("~/...") is remembered as typed.
    wxFileName fromHome = wxFileName::DirName(wx(root / "out"));
    ASSERT_TRUE(fromHome.MakeRelativeTo(wxGetHomeDir()));
    const wxString typed = "~/" + fromHome.GetPath();
    setPaths(root / "levels", typed.utf8_string());
    clickExpectingResult();
    EXPECT_EQ(pathsAtStart(), std::make_pair(wx(root / "levels"), typed));
    // A remembered folder that is gone is not shown.
    ASSERT_EQ(::rename((root / "out").c_str(), (root / "moved").c_str()), 0);
    EXPECT_EQ(pathsAtStart(), std::make_pair(wx(root / "levels"), wxString()));
}

// The names file chosen in "Names file:" renames the models of the run; one that
// cannot be used stops the run before anything is converted, in one box naming its
// line. The file is remembered for the next start, and so is an empty field.
TEST_F(wextilFrameTest, NamesFileRenamesTheModelsAndIsRemembered)
{
    TempDir root;
    writeFile(root / "levels/A/x.col", sourceFile({cleanModel("lv69_bridge_60064_lod3")}));
    ::mkdir((root / "out").c_str(), 0755);
    setPaths(root / "levels", root / "out");
    const std::string names = root / "names.txt";
    const auto namesAtStart = [] {
        wextilFrame* next = new wextilFrame(nullptr, wxID_ANY);
        wxString path = dynamic_cast<wxFilePickerCtrl*>(
                            next->FindWindow(wextilFrame::ID_FILEPICKERCTRL1))
                            ->GetPath();
        next->Destroy();
        wxTheApp->ProcessIdle();
        return path;
    };
    EXPECT_EQ(control<wxStaticText>(wextilFrame::ID_STATICTEXT3)->GetLabelText(), "Names file:");
    EXPECT_EQ(namesPicker()->GetPath(), "");

    writeFile(names, std::string("lv69_bridge_60064_lod3\tbridge\nbad line\n"));
    namesPicker()->SetPath(wx(names));
    ShownBox refused = clickExpectingBox();
    EXPECT_EQ(refused.message, "The names file cannot be used; nothing was converted.");
    EXPECT_EQ(refused.details,
              wx(names) + ": line 2: no tab between the old name and the new one");
    EXPECT_TRUE(folderEntries(root / "out").empty());
    EXPECT_TRUE(button()->IsEnabled());

    writeFile(names, std::string("lv69_bridge_60064_lod3\tbridge\nmissing\tm\n"));
    ShownResult result = clickExpectingResult();
    EXPECT_FALSE(contains(result.details, "more than 21 characters"))
        << result.details.utf8_string();
    EXPECT_TRUE(contains(result.details, "matches no model of the run"))
        << result.details.utf8_string();
    EXPECT_TRUE(contains(result.counts, ", 1 model, 1 model renamed, "))
        << result.counts.utf8_string();
    EXPECT_FALSE(contains(result.topicCounts, "output")) << result.topicCounts.utf8_string();
    std::vector<uint8_t> bytes = readFile(root / "out/A.col");
    ASSERT_GE(bytes.size(), 8u + 7);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 15), std::string("bridge\0", 7));
    EXPECT_TRUE(namesPicker()->IsEnabled());
    EXPECT_EQ(namesAtStart(), wx(names));

    namesPicker()->SetPath("");
    clickExpectingResult();
    EXPECT_EQ(namesAtStart(), "");
}

} // namespace

// Names with control characters (a right-to-left override in the folder and the
// model's name here) show as '?' in the table, the sentence below it and the
// drawing's name, while the drawing still reads the output and finds the model by
// the names as they are.
TEST_F(wextilFrameTest, ControlCharactersOfNamesAreShownAsQuestionMarks)
{
    TempDir root;
    const std::string rlo = "\xE2\x80\xAE";
    SourceModel square = cleanModel("square_" + rlo + "slab_with_a_long_name");
    square.vertices = {{0, 0, 0}, {8, 0, 0}, {0, 0, 8}, {8, 0, 8}};
    square.faces = {{0, 1, 2}, {1, 3, 2}};
    writeFile(root / ("levels/A" + rlo + "x/x.col"), sourceFile({square}));
    ::mkdir((root / "out").c_str(), 0755);
    setPaths(root / "levels", root / "out");

    wxString drawingName, status;
    ShownResult result;
    wxTEST_DIALOG(click(), ExpectResult(result, [&](RunResultDialog* dialog) {
                      ModelDrawing* drawing = dialog->GetDrawing();
                      ASSERT_NE(drawing, nullptr);
                      const wxLongLong deadline = wxGetLocalTimeMillis() + 10000;
                      while (!drawing->IsReady() && wxGetLocalTimeMillis() < deadline)
                          wxYield();
                      ASSERT_TRUE(drawing->IsReady());
                      drawingName = drawing->GetDrawingName();
                      status = drawing->GetStatus();
                  }));
    ASSERT_FALSE(result.rows.empty());
    for (const std::string& row : result.rows) {
        EXPECT_EQ(row.find(rlo), std::string::npos) << row;
        EXPECT_NE(row.find(" | A?x.col | A?x/x.col | "), std::string::npos) << row;
    }
    EXPECT_EQ(result.chosenSentence.utf8_string().find(rlo), std::string::npos);
    EXPECT_EQ(drawingName, "Drawing of \"square_?slab_with_a_long_name\" in A?x.col");
    EXPECT_TRUE(status.StartsWith("\"square_?slab_with_a_long_name\" in A?x.col")) << status;
}

// The drawing of the result box draws the chosen row's model, read back from its
// output: choosing another row draws another model, and the name screen readers
// give the drawing follows the row.
TEST_F(wextilFrameTest, ChosenRowsModelIsDrawn)
{
    TempDir root;
    // Two outputs, each with a model whose name is too long for the game (a row each),
    // of different shapes: a flat square, and a tall narrow wall away from it.
    SourceModel square = cleanModel("square_slab_with_a_long_name");
    square.vertices = {{0, 0, 0}, {8, 0, 0}, {0, 0, 8}, {8, 0, 8}};
    square.faces = {{0, 1, 2}, {1, 3, 2}};
    SourceModel wall = cleanModel("tall_wall_with_a_long_name_too");
    wall.vertices = {{20, 0, 0}, {21, 0, 0}, {20, 15, 0}, {21, 15, 0}};
    wall.faces = {{0, 1, 2}, {1, 3, 2}};
    writeFile(root / "levels/A/x.col", sourceFile({square}));
    writeFile(root / "levels/B/x.col", sourceFile({wall}));
    ::mkdir((root / "out").c_str(), 0755);
    setPaths(root / "levels", root / "out");

    // What a screen reader reads: the name of the drawing's accessible object.
    auto screenReaderName = [](ModelDrawing* drawing) {
#ifdef __WXGTK__
        Atk atk;
        EXPECT_TRUE(atk.found());
        const char* read = atk.name(atk.accessible(drawing->GetCanvas()->GetHandle()));
        return wxString::FromUTF8(read ? read : "");
#else
        return drawing->GetDrawingName();
#endif
    };
    std::vector<wxImage> pictures;
    std::vector<wxString> names, statuses;
    ShownResult result;
    wxTEST_DIALOG(click(), ExpectResult(result, [&](RunResultDialog* dialog) {
                      ModelDrawing* drawing = dialog->GetDrawing();
                      ASSERT_NE(drawing, nullptr);
                      wxDataViewCtrl* table = dialog->GetTable();
                      // The first row of each output (rows are sorted by output).
                      int rows[2] = {-1, -1};
                      for (int row = 0; row < int(tableRowCount(table)); ++row) {
                          const int output = tableText(table, unsigned(row), 1) == "A.col" ? 0 : 1;
                          if (rows[output] < 0)
                              rows[output] = row;
                      }
                      ASSERT_GE(rows[0], 0);
                      ASSERT_GE(rows[1], 0);
                      for (int row : {rows[0], rows[1], rows[0]}) {
                          const wxDataViewItem item =
                              static_cast<wxDataViewVirtualListModel*>(table->GetModel())
                                  ->GetItem(unsigned(row));
                          table->Select(item);
                          wxDataViewEvent chosen(wxEVT_DATAVIEW_SELECTION_CHANGED, table, item);
                          table->ProcessWindowEvent(chosen);
                          // The output is read on a thread of its own: a bounded wait.
                          const wxLongLong deadline = wxGetLocalTimeMillis() + 10000;
                          while (!drawing->IsReady() && wxGetLocalTimeMillis() < deadline)
                              wxYield();
                          ASSERT_TRUE(drawing->IsReady()) << row;
                          names.push_back(drawing->GetDrawingName());
                          EXPECT_EQ(screenReaderName(drawing), names.back());
                          statuses.push_back(drawing->GetStatus());
                          pictures.push_back(drawing->Render(wxSize(400, 240)).ConvertToImage());
                      }
                  }));
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_EQ(names[0], "Drawing of \"square_slab_with_a_long_name\" in A.col");
    EXPECT_EQ(names[1], "Drawing of \"tall_wall_with_a_long_name_too\" in B.col");
    EXPECT_EQ(names[2], names[0]);
    EXPECT_TRUE(statuses[0].StartsWith("\"square_slab_with_a_long_name\" in A.col")) << statuses[0];
    auto same = [](const wxImage& a, const wxImage& b) {
        return a.GetSize() == b.GetSize() &&
               std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
    };
    // Something is drawn: not every pixel is the background's.
    const unsigned char* pixels = pictures[0].GetData();
    EXPECT_TRUE(std::any_of(pixels, pixels + 3 * 400 * 240, [](unsigned char c) { return c < 200; }));
    EXPECT_FALSE(same(pictures[0], pictures[1])) << "two models, one picture";
    EXPECT_TRUE(same(pictures[0], pictures[2])) << "one model, two pictures";
}
