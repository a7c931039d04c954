#pragma once

// The drawings of wextil-inspect read back with expat: what each view holds (the
// triangles with their classes and the y coordinates of their corners, circles,
// outlines, the models' names, the lines through the origin, the ticks' labels),
// the titles, the legend's texts, and every number of a coordinate or a length.

#include <expat.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

struct SvgReader {
    bool wellFormed = false;
    std::string error;
    std::map<std::string, std::vector<std::vector<double>>> triangleYs; // by view
    std::map<std::string, std::vector<std::string>> triangleClasses;   // by view
    std::map<std::string, int> circles, outlines, originLines;
    std::map<std::string, std::vector<std::string>> names, tickLabels; // by view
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
        if (element == "path") {
            // "M x y x y x yz": the corners' y values are the 2nd, 4th and 6th numbers.
            std::istringstream d(attribute(attributes, "d").substr(1));
            double corners[6] = {};
            for (double& n : corners) {
                d >> n;
                svg.numbers.push_back(d ? n : 1e300);
            }
            svg.triangleYs[view].push_back({corners[1], corners[3], corners[5]});
            svg.triangleClasses[view].push_back(cls);
        }
        if (element == "circle" && !view.empty())
            ++svg.circles[view];
        if (element == "rect" && cls.rfind("bounds", 0) == 0 && !view.empty())
            ++svg.outlines[view];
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

    std::vector<std::string> groups; // of every open element: "id|class" of a group
    std::vector<std::string>* text = nullptr;
};
