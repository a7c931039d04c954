#pragma once

// Every message of the batch run, each text once: the failures it throws, what the
// listing skips, and the warnings about outputs written all the same. The core's own
// failures are in serial/RsErrors.h.
//
// Users and scripts match on these texts word for word (the command line prints
// them, the tests check them so): keep each as it stands.

#include <cstddef>
#include <cstdint>
#include <string>

#include <wx/string.h>

#include "serial/RsErrors.h"

namespace RunMessages {

// --- failures, thrown as RsString (an RsShortageFailure where `shortage` names one)

// "the path %s cannot be converted to a file name of this system"
[[noreturn]] void throwUnconvertiblePath(const char* path);
// "the output %s would replace the source %s of this run; it was not written and the
// source is left as it was"
[[noreturn]] void throwWouldReplaceSource(const char* output, const char* source);
// "failed to replace %s with the converted file: REASON"
[[noreturn]] void throwReplaceFailure(const char* path, const char* reason, RsShortage shortage);
// "failed to add the converted file to %s: REASON": the entries of a source put into
// an output that earlier sources of the run wrote.
[[noreturn]] void throwMergeFailure(const char* path, const char* reason, RsShortage shortage);
// "failed to write %s to the disk: REASON": one output's writeback or flush.
[[noreturn]] void throwDiskWriteFailure(const char* path, const char* reason,
                                        RsShortage shortage);
// "the output %s cannot be created: Windows keeps the name %s for a device" (LPT1.col,
// CON.txt.col), and "the output %s cannot be created: Windows drops the dots and
// spaces at the end of a name": output names the system's rules do not take as written.
[[noreturn]] void throwDeviceNamedOutput(const char* path, const char* device);
[[noreturn]] void throwOutputNameEndingInDotOrSpace(const char* path);
// "too few file descriptors: the run needs %u more than are open; nothing was
// converted": the run as a whole, before it lists anything.
wxString tooFewDescriptors(unsigned needed);
// "failed to write the outputs in %s to the disk: REASON": the sync of the outputs.
[[noreturn]] void throwOutputsNotOnDisk(const char* folder, const char* reason);

// --- what the listing leaves out, each "skipped: ..." (REASON: the system's text)

std::string skippedLinkLoop();      // a folder that holds itself through a link
std::string skippedOutputFolder();  // the output folder inside the levels
std::string skippedListedTooOften(unsigned times);
std::string skippedUnopenableFolder(const std::string& reason);
std::string skippedUnexaminable(const std::string& reason);
std::string skippedBrokenLink();
std::string skippedNotRegular();
std::string skippedNoFolderName(); // a source directly in the root
std::string skippedUnreadableRest(const std::string& reason);

// --- what the run tells about an output it wrote, and about itself

wxString replacedEarlierOutput(const wxString& output, const wxString& earlierSource);
wxString replacedEarlierOutputTopic();
wxString noModels(const wxString& output);
wxString noModelsTopic();
wxString clampedComponents(unsigned long long count);
wxString clampedComponentsTopic();
wxString unknownSphereMaterials(unsigned long long count);
wxString unknownSphereMaterialsTopic();
wxString nonFiniteBounds(unsigned long long count);
wxString nonFiniteBoundsTopic();
// ", bounds grown for N models" of a run's counts; empty when none grew.
wxString boundsGrown(unsigned long long count);
// ", N files replaced by later files of the same output name (M models in no output)"
// of a run's counts; empty when no output was replaced.
wxString replacedSources(size_t files, unsigned long long models);
// ", N not tried (the run stopped at the first failure; --keep-going converts the
// rest)" of the command line's summary: listed files a stopped run never came to;
// empty when none.
wxString notTried(size_t files);
// `unused` names of the names file that no model of the run has, the first on `line`.
wxString unusedRenames(size_t unused, size_t line);
// How the game checks' note on bounds that miss the geometry ends: the remedy.
const char* boundsRemedy();
// The run went on one file at a time after it ran short of `what` (shortageText).
wxString ranShort(const char* what);
// "disk space", "file descriptors", "memory".
const char* shortageText(RsShortage shortage);
// What an exception that carries no text of its own is told as.
const char* outOfMemory();
const char* unknownError();

} // namespace RunMessages
