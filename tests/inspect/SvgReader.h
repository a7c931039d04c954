#pragma once

// The drawings of wextil-inspect read back with expat: what each view holds (the
// triangles with their classes and the y coordinates of their corners, the
// rectangles of pixels that faces too small to draw fill, circles, outlines, the
// models' names with where they stand, the lines through the origin, the ticks'
// labels), the titles, the legend's texts, every number of a coordinate or a
// length, and how many elements there are.

#include <expat.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

struct SvgReader {
    bool wellFormed = false;
    std::string error;
    std::map<std::string, std::vector<std::vector<double>>> triangleYs; // by view
    std::map<std::string, std::vector<std::string>> triangleClasses;   // by view
    std::map<std::string, int> circles, outlines, originLines, pixelRectangles;
    std::map<std::string, std::vector<std::string>> names, tickLabels; // by view
    // The classes of the bounding boxes' outlines and of the bounding spheres' circles.
    std::map<std::string, std::vector<std::string>> boxClasses, boundingSphereClasses;
    struct Placed {
        double x, y;
    };
    std::map<std::string, std::vector<Placed>> namePlaces; // where each name's text starts
    size_t elements = 0;
    std::vector<std::string> titles;
    std::vector<std::string> legend; // its texts in order
    std::vector<double> numbers;     // of every coordinate and length
    double width = 0, height = 0;

    static SvgReader parse(const std::string& text)
    {
        SvgReader svg;
        XML_Parser parser = XML_ParserCreate("UTF-8");
        XML_SetUserData(parser, &svg);
        XML_SetElementHandler(parser, start, end);
        XML_SetCharacterDataHandler(parser, characters);
        svg.wellFormed = XML_Parse(parser, text.data(), int(text.size()), 1) == XML_STATUS_OK;
        if (!svg.wellFormed)
            svg.error = XML_ErrorString(XML_GetErrorCode(parser));
        XML_ParserFree(parser);
        return svg;
    }

    bool legendHas(const std::string& part) const
    {
        for (const std::string& line : legend)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

private:
    static std::string attribute(const XML_Char** attributes, const std::string& name)
    {
        for (int i = 0; attributes[i]; i += 2)
            if (name == attributes[i])
                return attributes[i + 1];
        return "";
    }
    static void start(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        SvgReader& svg = *static_cast<SvgReader*>(data);
        std::string element = name, cls = attribute(attributes, "class");
        if (element == "svg") {
            svg.width = std::stod(attribute(attributes, "width"));
            svg.height = std::stod(attribute(attributes, "height"));
        }
        svg.groups.push_back(element == "g" ? attribute(attributes, "id") + "|" + cls : "");
        std::string view;
        bool inLegend = false, inTicks = false;
        for (const std::string& group : svg.groups) {
            std::string id = group.substr(0, group.find('|'));
            if (id == "top" || id == "side")
                view = id;
            inLegend = inLegend || id == "legend";
            inTicks = inTicks || group.find("|ticks") != std::string::npos;
        }
        for (const char* length : {"x", "y", "cx", "cy", "r", "width", "height", "x1", "y1", "x2", "y2"}) {
            std::string value = attribute(attributes, length);
            if (!value.empty() && value.back() != '%')
                svg.numbers.push_back(std::stod(value));
        }
        ++svg.elements;
        if (element == "path")
            svg.readPath(view, cls, attribute(attributes, "d"));
        if (element == "circle" && !view.empty()) {
            if (cls.rfind("bounds", 0) == 0)
                svg.boundingSphereClasses[view].push_back(cls);
            else
                ++svg.circles[view];
        }
        if (element == "rect" && cls.rfind("bounds", 0) == 0 && !view.empty()) {
            ++svg.outlines[view];
            svg.boxClasses[view].push_back(cls);
        }
        if (element == "text" && cls == "name")
            svg.namePlaces[view].push_back(
                {std::stod(attribute(attributes, "x")), std::stod(attribute(attributes, "y"))});
        if (element == "line" && cls == "origin" && !view.empty())
            ++svg.originLines[view];
        svg.text = element == "title" ? &svg.titles
                 : element != "text"  ? nullptr
                 : inLegend           ? &svg.legend
                 : cls == "name"      ? &svg.names[view]
                 : inTicks            ? &svg.tickLabels[view]
                                      : nullptr;
        if (svg.text)
            svg.text->emplace_back();
    }
    static void end(void* data, const XML_Char*)
    {
        SvgReader& svg = *static_cast<SvgReader*>(data);
        svg.groups.pop_back();
        svg.text = nullptr;
    }
    static void characters(void* data, const XML_Char* text, int length)
    {
        SvgReader& svg = *static_cast<SvgReader*>(data);
        if (svg.text)
            svg.text->back().append(text, size_t(length));
    }

    // A path of faces: triangles "M x y l dx dy dx dy" (the corners after the first
    // relative to it) and rectangles of pixels "M x y h w v h h -w z".
    void readPath(const std::string& view, const std::string& cls, const std::string& d)
    {
        std::vector<std::pair<char, std::vector<double>>> steps;
        for (size_t at = 0; at < d.size();) {
            if (std::isalpha(static_cast<unsigned char>(d[at]))) {
                steps.push_back({d[at++], {}});
            } else if (d[at] == ' ') {
                ++at;
            } else {
                char* end = nullptr;
                double n = std::strtod(d.c_str() + at, &end);
                if (end == d.c_str() + at || steps.empty()) {
                    numbers.push_back(1e300); // not a number: fails every bound
                    return;
                }
                steps.back().second.push_back(n);
                at = size_t(end - d.c_str());
            }
        }
        for (size_t i = 0; i < steps.size(); ++i) {
            if (steps[i].first != 'M' || steps[i].second.size() != 2 || i + 1 == steps.size()) {
                numbers.push_back(1e300);
                return;
            }
            const double x = steps[i].second[0], y = steps[i].second[1];
            const auto& next = steps[i + 1];
            if (next.first == 'l' && next.second.size() == 4) {
                const double corners[6] = {x, y, x + next.second[0], y + next.second[1],
                                           x + next.second[2], y + next.second[3]};
                numbers.insert(numbers.end(), corners, corners + 6);
                triangleYs[view].push_back({corners[1], corners[3], corners[5]});
                triangleClasses[view].push_back(cls);
                i += 1;
            } else if (next.first == 'h' && next.second.size() == 1 && i + 4 < steps.size() &&
                       steps[i + 2].first == 'v' && steps[i + 2].second.size() == 1 &&
                       steps[i + 4].first == 'z') {
                const double across = next.second[0], down = steps[i + 2].second[0];
                for (double n : {x, y, x + across, y + down})
                    numbers.push_back(n);
                ++pixelRectangles[view];
                i += 4;
            } else {
                numbers.push_back(1e300);
                return;
            }
        }
    }

    std::vector<std::string> groups; // of every open element: "id|class" of a group
    std::vector<std::string>* text = nullptr;
};
