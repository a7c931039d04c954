#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/dirdlg.h>
#include <wx/image.h>

#include "DialogExpectations.h"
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

// A fresh main window for each test, destroyed afterwards.
class FrameTest : public testing::Test {
protected:
    FrameTest() : frame(new wextilFrame(nullptr, wxID_ANY)) {}

    ~FrameTest() override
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

TEST_F(FrameTest, CaptionsAreThoseOfTheWindow)
{
    EXPECT_EQ(frame->GetTitle(), "Vantrel col converter");
    auto* levelsLabel = control<wxStaticText>(wextilFrame::ID_STATICTEXT1);
    auto* outputLabel = control<wxStaticText>(wextilFrame::ID_STATICTEXT2);
    ASSERT_NE(levelsLabel, nullptr);
    ASSERT_NE(outputLabel, nullptr);
    EXPECT_EQ(levelsLabel->GetLabel(), "Levels folder:");
    EXPECT_EQ(outputLabel->GetLabel(), "Outpu folder:");
    ASSERT_NE(button(), nullptr);
    EXPECT_EQ(button()->GetLabel(), "convert");
    EXPECT_TRUE(button()->IsEnabled());
    EXPECT_TRUE(levelsPicker()->GetPath().empty());
    EXPECT_TRUE(outputPicker()->GetPath().empty());
}

TEST_F(FrameTest, BrowseButtonsAskForTheirFolder)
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

        wxString message;
        wxCommandEvent event(wxEVT_BUTTON, browse->GetId());
        event.SetEventObject(browse);
        wxTEST_DIALOG(browse->GetEventHandler()->ProcessEvent(event),
                      ExpectFolderDialog(message));
        EXPECT_EQ(message, c.message);
        EXPECT_TRUE(c.picker->GetPath().empty()); // cancelled: nothing chosen
    }
}

TEST_F(FrameTest, StyleAllowsMinimiseAndCloseButNoResizing)
{
    EXPECT_TRUE(frame->HasFlag(wxCAPTION));
    EXPECT_TRUE(frame->HasFlag(wxMINIMIZE_BOX));
    EXPECT_TRUE(frame->HasFlag(wxCLOSE_BOX));
    EXPECT_FALSE(frame->HasFlag(wxRESIZE_BORDER));
    EXPECT_FALSE(frame->HasFlag(wxMAXIMIZE_BOX));
    EXPECT_EQ(frame->GetName(), "id");
}

TEST_F(FrameTest, ControlsCarryTheirIdsAndNames)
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

TEST_F(FrameTest, LabelsLeftOfPickersAndTheButtonBelowBoth)
{
    frame->Show();
    frame->Layout();
    wxRect levelsLabel = control<wxStaticText>(wextilFrame::ID_STATICTEXT1)->GetRect();
    wxRect outputLabel = control<wxStaticText>(wextilFrame::ID_STATICTEXT2)->GetRect();
    wxRect levels = levelsPicker()->GetRect();
    wxRect output = outputPicker()->GetRect();
    wxRect panel = control<wxPanel>(wextilFrame::ID_PANEL1)->GetRect();

    EXPECT_LT(levelsLabel.GetRight(), levels.GetLeft());
    EXPECT_LT(outputLabel.GetRight(), output.GetLeft());
    EXPECT_LE(levels.GetBottom(), output.GetTop());
    EXPECT_LE(levelsLabel.GetBottom(), outputLabel.GetTop());
    EXPECT_LE(std::max(output.GetBottom(), outputLabel.GetBottom()), panel.GetTop());
    // The panel spans both columns; the button fills it but for its border.
    EXPECT_EQ(panel.GetLeft(), 0);
    EXPECT_EQ(panel.GetWidth(), frame->GetClientSize().GetWidth());
    EXPECT_EQ(button()->GetRect().GetWidth(), panel.GetWidth() - 10);
    // The window is exactly as large as its layout needs, and no smaller.
    EXPECT_EQ(frame->GetClientSize(), frame->GetSizer()->GetMinSize());
    EXPECT_EQ(frame->GetMinClientSize(), frame->GetSizer()->GetMinSize());
}

TEST_F(FrameTest, MissingPathShowsOneBoxAndTouchesNothing)
{
    TempDir root;
    writeFile(root / "levels/A/x.col", sourceFile({emptyModel()}));
    ::mkdir((root / "out").c_str(), 0755);
    const struct {
        std::string levels, output;
    } cases[] = {
        {"", ""},
        {root / "levels", ""},
        {"", root / "out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("levels '" + c.levels + "', output '" + c.output + "'");
        setPaths(c.levels, c.output);
        ShownBox box;
        wxTEST_DIALOG(click(), ExpectBox(box));
        EXPECT_EQ(box.count, 1);
        EXPECT_EQ(box.message, "path missing");
        EXPECT_EQ(box.caption, "Message");
        EXPECT_TRUE(box.details.empty());
        EXPECT_TRUE(button()->IsEnabled());
        EXPECT_TRUE(folderEntries(root / "out").empty());
    }
}

TEST_F(FrameTest, ClickConvertsTheTreeWithoutABox)
{
    TempDir root;
    writeFile(root / "levels/A/x.col", sourceFile({cleanModel("a")}));
    writeFile(root / "levels/deep/B/y.col", sourceFile({cleanModel("b1"), cleanModel("b2")}));
    writeFile(root / "levels/B/notes.txt", "not a collision file");
    ::mkdir((root / "out").c_str(), 0755);
    setPaths(root / "levels", root / "out");

    clickQuietly();

    EXPECT_EQ(folderEntries(root / "out"), (std::vector<std::string>{"A.col", "B.col"}));
    std::vector<uint8_t> a = readFile(root / "out/A.col");
    ASSERT_EQ(a.size(), 128u);
    EXPECT_EQ(std::string(a.begin(), a.begin() + 4), "COL2");
    EXPECT_EQ(readFile(root / "out/B.col").size(), 2 * 128u);
    EXPECT_TRUE(button()->IsEnabled());
}

TEST_F(FrameTest, LevelsFolderWithoutSourcesShowsNothing)
{
    TempDir root;
    writeFile(root / "levels/A/readme.txt", "no levels here");
    ::mkdir((root / "out").c_str(), 0755);
    setPaths(root / "levels", root / "out");

    clickQuietly();

    EXPECT_TRUE(folderEntries(root / "out").empty());
    EXPECT_TRUE(button()->IsEnabled());
}

TEST_F(FrameTest, UnreadableLevelsFolderIsNamedInOneBox)
{
    TempDir root;
    ::mkdir((root / "out").c_str(), 0755);
    setPaths(root / "no such levels", root / "out");

    ShownBox box = clickExpectingBox();

    EXPECT_TRUE(contains(box.message + "\n" + box.details, root / "no such levels"));
    EXPECT_TRUE(folderEntries(root / "out").empty());
    EXPECT_TRUE(button()->IsEnabled());
}

// A failing file stops the run with one box naming the file and the message; the
// button is enabled again before the box appears.
TEST_F(FrameTest, FailingFileShowsItsPathAndMessage)
{
    SourceModel withBox = emptyModel();
    withBox.boxes = 1;
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* outputFolder;
        const char* message;
    } cases[] = {
        {"shorter than its limit field", {1, 0}, "out", "failed reading 4 Byte from file"},
        {"a model with boxes", sourceFile({withBox}), "out", "not suported"},
        {"no output folder", sourceFile({emptyModel()}), "missing", "failed to open file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        writeFile(root / "levels/A/bad.col", c.bytes);
        ::mkdir((root / "out").c_str(), 0755);
        setPaths(root / "levels", root / c.outputFolder);

        bool enabledDuringBox = false;
        ShownBox box = clickExpectingBox(&enabledDuringBox);

        wxString shown = box.message + "\n" + box.details;
        EXPECT_TRUE(contains(shown, root / "levels/A/bad.col")) << shown.utf8_string();
        EXPECT_TRUE(contains(shown, c.message)) << shown.utf8_string();
        EXPECT_TRUE(box.style & wxICON_ERROR);
        EXPECT_TRUE(enabledDuringBox);
        EXPECT_TRUE(button()->IsEnabled());
        EXPECT_TRUE(folderEntries(root / "out").empty());
    }
}

TEST_F(FrameTest, FailureStopsTheRunAndKeepsEarlierOutputs)
{
    TempDir root;
    // The listing gives sub-folders before the files beside them: good/ok.col first.
    writeFile(root / "levels/good/ok.col", sourceFile({emptyModel()}));
    writeFile(root / "levels/bad.col", std::vector<uint8_t>{1});
    ::mkdir((root / "out").c_str(), 0755);
    setPaths(root / "levels", root / "out");

    ShownBox box = clickExpectingBox();

    EXPECT_TRUE(contains(box.details, root / "levels/bad.col")) << box.details.utf8_string();
    EXPECT_EQ(folderEntries(root / "out"), std::vector<std::string>{"good.col"});
    EXPECT_EQ(readFile(root / "out/good.col").size(), 108u);
    EXPECT_TRUE(button()->IsEnabled());
}

TEST_F(FrameTest, LossIsToldOnceAtTheEnd)
{
    TempDir root;
    SourceModel far = emptyModel();
    far.vertices = {{300.0f, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    far.faceIndices = {0, 1, 2};
    writeFile(root / "levels/A/far.col", sourceFile({far}));
    writeFile(root / "levels/B/near.col", sourceFile({cleanModel("near")}));
    ::mkdir((root / "out").c_str(), 0755);
    setPaths(root / "levels", root / "out");

    ShownBox box = clickExpectingBox();

    EXPECT_FALSE(box.style & wxICON_ERROR);
    EXPECT_TRUE(contains(box.details, root / "levels/A/far.col")) << box.details.utf8_string();
    EXPECT_TRUE(contains(box.details, "-32768")) << box.details.utf8_string();
    // The game checks are told in the same box.
    EXPECT_TRUE(contains(box.details, "outside their bounds")) << box.details.utf8_string();
    EXPECT_FALSE(contains(box.details, "near.col")) << box.details.utf8_string();
    EXPECT_EQ(folderEntries(root / "out"), (std::vector<std::string>{"A.col", "B.col"}));
    EXPECT_TRUE(button()->IsEnabled());
}

// Many notices stay readable: the first twenty in full, then how many more.
TEST_F(FrameTest, LongNoticeListIsCut)
{
    TempDir root;
    // 23 sources named after one folder: each after the first replaces the output.
    for (int i = 0; i < 23; ++i)
        writeFile(root / ("levels/A/x" + std::to_string(i) + ".col"),
                  sourceFile({cleanModel("m")}));
    ::mkdir((root / "out").c_str(), 0755);
    setPaths(root / "levels", root / "out");

    ShownBox box = clickExpectingBox();

    EXPECT_EQ(box.details.Freq('\n'), 20) << box.details.utf8_string();
    EXPECT_TRUE(box.details.EndsWith("... and 2 more")) << box.details.utf8_string();
    EXPECT_EQ(folderEntries(root / "out"), std::vector<std::string>{"A.col"});
}

} // namespace
