#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "ConversionOptions.h"

// The names file of a run: UTF-8 text, one rename a line, `OLD<TAB>NEW[<TAB>MATERIAL]`;
// blank lines and lines starting with '#' say nothing. Each model named OLD is
// written as NEW and, with MATERIAL (0 to 178 or a surface's name, SurfaceNames.h),
// every face of it gets that material. OLD is matched ignoring the letter case of
// A to Z, as the game matches names, and takes one of three forms:
//   NAME             every model of that name in the run;
//   OUTPUT/NAME      those in the output OUTPUT (its file name, "farm.col");
//   OUTPUT/NAME#N    the Nth model of that name in that output, from 1 in file
//                    order (what tells apart models of one name in one file).
// The most particular form that names a model counts. A model name is compared as
// text: its bytes where they are UTF-8, else each byte as a Latin-1 character, as
// the run's messages show it.
class ModelRenames {
public:
    struct Rename {
        std::string oldName; // as the line gives it
        std::string newName;
        bool hasMaterial = false;
        uint8_t material = 0;
        size_t line = 0; // from 1
    };

    // Reads the text of a names file; `shownPath` names it in the messages. Throws
    // RsString "PATH: line N: WHAT" for the first line that cannot be used: one that
    // is not UTF-8, has no tab or more than two, an empty OLD or NEW, a NEW the game
    // cannot read whole (more than 21 bytes), an OLD given on an earlier line
    // (letter case aside), or a MATERIAL that is no surface of the game.
    ModelRenames(const std::string& text, const std::string& shownPath);

    const std::vector<Rename>& renames() const { return all; }
    const std::string& shownPath() const { return path; }

    // The renames of the models of one output, for the reader of one source: it
    // counts the names read so far for the OUTPUT/NAME#N form.
    class ForOutput {
    public:
        // `outputName`: the output's file name, without its folder.
        ForOutput(const ModelRenames& renames, const std::string& outputName);
        // The rename of the next model read, named `name`; null when none names it.
        const Rename* next(const char* name);

    private:
        const ModelRenames& renames;
        std::string output; // lower-cased
        // Whether a rename names this output: the others need only the plain names.
        bool named = false;
        // By lower-cased name: the models of that name read so far, where a rename
        // names one of them by its place.
        std::unordered_map<std::string, uint32_t> seen;
    };

    // Where `rename` stands in renames().
    size_t indexOf(const Rename& rename) const;

    // A model name as text: its bytes where they are UTF-8, else each byte as a
    // Latin-1 character.
    static std::string nameText(const char* name);
    // The text a model name is compared as: nameText, lower-cased.
    static std::string matchedText(const char* name);

private:
    // Where renames are found: OUTPUT (lower-cased, "" for any), NAME (lower-cased)
    // and N (0 for every model of the name), apart by zero bytes, which neither a
    // line nor a model name holds.
    static std::string key(const std::string& output, const std::string& name,
                           uint32_t place);
    const Rename* find(const std::string& output, const std::string& name, uint32_t place) const;

    std::vector<Rename> all;
    std::unordered_map<std::string, size_t> byKey;
    // Lower-cased names given with their place (OUTPUT/NAME#N).
    std::unordered_map<std::string, bool> placedNames;
    // Lower-cased outputs named by a rename.
    std::unordered_map<std::string, bool> outputs;
    std::string path;
};

// The names file that `--write-names` starts a user with: a line for each model name
// of a run that is too long for the game or repeats another (in its output or in an
// earlier one), with a new name that fits and that no other model of the run has.
class NamesFileDraft {
public:
    // Adds the models of one output, in file order; an output added again (a later
    // source of the same output name) takes the place of the earlier one, as its
    // file does.
    void addOutput(const std::string& outputName, const std::vector<std::string>& modelNames);

    struct Made {
        // A comment saying what the lines do and that the model definitions must use
        // the same names, then the lines.
        std::string text;
        size_t tooLong = 0;  // lines for names too long for the game
        size_t repeated = 0; // lines for names that repeat another
        // Names that hold a tab or a line break, which a line cannot give: said in a
        // comment.
        size_t unwritable = 0;
    };
    Made make() const;

private:
    std::vector<std::pair<std::string, std::vector<std::string>>> outputs;
};
