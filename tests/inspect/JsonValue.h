#pragma once

// A small strict JSON reader for the tests of wextil-inspect --json: it accepts one
// document and nothing after it, and throws std::runtime_error at the first thing
// that is not JSON, a string that is not well-formed UTF-8 included.

#include <map>
#include <string>
#include <vector>

struct JsonValue {
    enum Type { null, boolean, number, string, array, object } type = null;
    bool truth = false;
    double value = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    static JsonValue parse(const std::string& document);

    // The member `name` of an object; throws when there is none.
    const JsonValue& operator[](const std::string& name) const;
    const JsonValue& operator[](size_t index) const { return items.at(index); }
};
