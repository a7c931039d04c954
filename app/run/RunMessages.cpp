/*
 * Words what a run tells its user: errors thrown as RsString, reasons for skipping a file or
 * folder, findings about an output and pieces of the closing counts. The functions hold no state;
 * callers pass in names, counts and system reasons, and get back text or an exception. Findings
 * and counts are looked up in the translation catalogue at each call, so they follow the language
 * in force then, while thrown errors and skip reasons stay in English.
 */
#include "RunMessages.h"

#include <wx/translation.h>

#include "serial/RsString.h"

namespace RunMessages {

void throwUnconvertiblePath(const char* path)
{
    throw RsString("the path %s cannot be converted to a file name of this system", 128, path);
}

// ReplacementRules throws this before it commits the output, which is what makes the promise in
// the text true: a caller that had already named its file over the source could not use it.
void throwWouldReplaceSource(const char* output, const char* source)
{
    throw RsString("the output %s would replace the source %s of this run; it was not "
                   "written and the source is left as it was",
                   128, output, source);
}

// The shortage travels beside the finished text, so the kind of shortage need not be read back out
// of the wording. The merge and disk write failures below do the same.
void throwReplaceFailure(const char* path, const char* reason, RsShortage shortage)
{
    throwFailure(RsString("failed to replace %s with the converted file: %s", 128, path, reason),
                 shortage);
}

void throwMergeFailure(const char* path, const char* reason, RsShortage shortage)
{
    throwFailure(RsString("failed to add the converted file to %s: %s", 128, path, reason),
                 shortage);
}

void throwDiskWriteFailure(const char* path, const char* reason, RsShortage shortage)
{
    throwFailure(RsString("failed to write %s to the disk: %s", 128, path, reason), shortage);
}

// Names the folder and not a file, because one sync covers many outputs and its error does not
// tell which of them failed. OutputSync passes the reason for the first error it recorded.
void throwOutputsNotOnDisk(const char* folder, const char* reason)
{
    throw RsString("failed to write the outputs in %s to the disk: %s", 128, folder, reason);
}

void throwDeviceNamedOutput(const char* path, const char* device)
{
    throw RsString("the output %s cannot be created: Windows keeps the name %s for a device",
                   128, path, device);
}

void throwOutputNameEndingInDotOrSpace(const char* path)
{
    throw RsString("the output %s cannot be created: Windows drops the dots and spaces at the "
                   "end of a name",
                   128, path);
}

wxString tooFewDescriptors(unsigned needed)
{
    return wxString::Format(_("too few file descriptors: the run needs %u more than are open; "
                              "nothing was converted"),
                            needed);
}

std::string skippedLinkLoop()
{
    return "skipped: this folder holds itself through a link (a link loop)";
}

std::string skippedOutputFolder()
{
    return "skipped: this is the output folder; its files are outputs";
}

// The text has no singular form, so it reads well only from two times up: 4 gives "was listed 4
// times already through links".
std::string skippedListedTooOften(unsigned times)
{
    return "skipped: this folder was listed " + std::to_string(times) +
           " times already through links";
}

std::string skippedUnopenableFolder(const std::string& reason)
{
    return "skipped: the folder cannot be opened: " + reason;
}

std::string skippedUnexaminable(const std::string& reason)
{
    return "skipped: it cannot be examined: " + reason;
}

std::string skippedBrokenLink()
{
    return "skipped: the file cannot be read (a broken link?)";
}

std::string skippedNotRegular()
{
    return "skipped: not a regular file";
}

std::string skippedNoFolderName()
{
    return "skipped: no folder holds this file to name its output after";
}

std::string skippedUnreadableRest(const std::string& reason)
{
    return "skipped: the rest of the folder cannot be read: " + reason;
}

// Both arguments have the same type, so swapping them compiles and tells the replacement the wrong
// way round: the output's name comes first, then the source it was made from earlier.
wxString replacedEarlierOutput(const wxString& output, const wxString& earlierSource)
{
    return wxString::Format(_("replaced %s, converted before from %s"), output, earlierSource);
}

// A topic carries no count and no file name, unlike the text of its finding, so it reads the same
// for every output that has the finding. The other topics below keep to this too.
wxString replacedEarlierOutputTopic()
{
    return _("the name of an earlier output");
}

wxString noModels(const wxString& output)
{
    return wxString::Format(_("holds no models: %s is empty"), output);
}

wxString noModelsTopic()
{
    return _("no models");
}

// The limits are those of a signed 16-bit number in steps of 1/128 m: -32768 / 128 is -256 and
// 32767 / 128 is 255.9921875. The text gives -32768 for components beyond either end, so a vertex
// too far on the positive side is also told as moved to -256 m. The numbers are part of the
// translated text and have to change together with the packing.
wxString clampedComponents(unsigned long long count)
{
    return wxString::Format(wxPLURAL("%llu vertex component outside the COL2 range -256 to "
                                     "255.9921875 m was stored as -32768: the game moves "
                                     "the point to -256 m on that axis",
                                     "%llu vertex components outside the COL2 range -256 to "
                                     "255.9921875 m were stored as -32768: the game moves "
                                     "those points to -256 m on those axes",
                                     count),
                            count);
}

wxString clampedComponentsTopic()
{
    return _("vertices beyond the COL2 range");
}

// The limit of 179 is written into both plural forms, not taken from a constant, so it has to be
// kept in step with the check that counts these materials.
wxString unknownSphereMaterials(unsigned long long count)
{
    return wxString::Format(wxPLURAL("%llu sphere material the game does not know (179 or "
                                     "more) was stored as 0, the default surface",
                                     "%llu sphere materials the game does not know (179 or "
                                     "more) were stored as 0, the default surface",
                                     count),
                            count);
}

wxString unknownSphereMaterialsTopic()
{
    return _("sphere materials the game does not know");
}

wxString nonFiniteBounds(unsigned long long count)
{
    return wxString::Format(wxPLURAL("%llu model had bounds that are not finite; they were "
                                     "fitted to its geometry",
                                     "%llu models had bounds that are not finite; they were "
                                     "fitted to their geometry",
                                     count),
                            count);
}

wxString nonFiniteBoundsTopic()
{
    return _("bounds that are not finite");
}

// Starts with a comma because it continues a line of counts; for zero it is empty, so a caller can
// append it without a test. A count of 3 gives ", bounds grown for 3 models".
wxString boundsGrown(unsigned long long count)
{
    return count ? wxString::Format(wxPLURAL(", bounds grown for %llu model",
                                             ", bounds grown for %llu models", count),
                                    count)
                 : wxString();
}

wxString replacedSources(size_t files, unsigned long long models)
{
    if (files == 0)
        return wxString();
    // Two counts need two plural choices, so the sentence is built from two lookups: 1 file with 5
    // models gives ", 1 file replaced by a later file of the same output name (5 models in no
    // output)". Only the file count decides whether anything is told; a replaced file without
    // models still shows its 0.
    return wxString::Format(wxPLURAL(", %zu file replaced by a later file of the same output name",
                                     ", %zu files replaced by later files of the same output name",
                                     files),
                            files) +
           wxString::Format(wxPLURAL(" (%llu model in no output)", " (%llu models in no output)",
                                     models),
                            models);
}

wxString notTried(size_t files)
{
    return files ? wxString::Format(_(", %zu not tried (the run stopped at the first failure; "
                                      "--keep-going converts the rest)"),
                                    files)
                 : wxString();
}

wxString unusedRenames(size_t unused, size_t line)
{
    return unused == 1
               ? wxString::Format(_("the name on line %zu of the names file matches no model "
                                    "of the run"),
                                  line)
               : wxString::Format(_("%zu names of the names file match no model of the run, "
                                    "the first on line %zu"),
                                  unused, line);
}

const char* boundsRemedy()
{
    return "--fit-bounds (or the check box \"Fit bounds to the geometry\") grows them";
}

// Only the sentence is translated; the word put into it appears as passed, such as the English
// ones from shortageText.
wxString ranShort(const char* what)
{
    return wxString::Format(_("ran short of %s; the rest of the run converts one file at a time"),
                            what);
}

const char* shortageText(RsShortage shortage)
{
    // Without a default label, compilers that check switches over enumerations can point out a new
    // kind of shortage that has no text here. The return after the switch serves none and keeps
    // the function from ending without a value.
    switch (shortage) {
    case RsShortage::diskSpace:
        return "disk space";
    case RsShortage::descriptors:
        return "file descriptors";
    case RsShortage::memory:
        return "memory";
    case RsShortage::none:
        break;
    }
    return "nothing";
}

const char* outOfMemory()
{
    return "out of memory";
}

const char* unknownError()
{
    return "unknown error";
}

} // namespace RunMessages
