#pragma once

#include <cstdint>
#include <string>

// One finding of the game checks, in parts, so that each front end can show it its
// own way: a line of text, or a row of a table with the first model apart.
struct CheckNotice {
    std::string text;         // one sentence with its count
    bool hasModel = false;    // the finding is about models: firstModel names the first
    std::string firstModel;   // cut to 64 characters; may be empty (a model without a name)
    std::string topic;        // a few words naming the finding, for the counts of a run

    bool empty() const { return text.empty(); }
    // The finding as one line: `TEXT (first: "NAME")`.
    std::string line() const;
};

// The text of `one` when `count` is 1, of `many` otherwise. The core has no
// translation catalogue; its notices are English, as its error messages are.
inline const char* pluralText(uint64_t count, const char* one, const char* many)
{
    return count == 1 ? one : many;
}

// A model name as the notices show it: 64 characters at most (names come from the
// files and may be of any length).
std::string shownName(const std::string& name);
