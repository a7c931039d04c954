#include <expat.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "GTAColFixtures.h"
#include "inspect/InspectCommand.h"
#include "inspect/SvgPrinter.h"

namespace {

// What the drawing holds, read back with expat: the triangles of each view with
// the y coordinates of their corners, the circles, the outlines, and the titles.
struct Svg {
    bool wellFormed = false;
    std::string error;
    std::map<std::string, std::vector<std::vector<double>>> triangleYs; // by view
    std::map<std::string, int> circles, outlines;
    std::vector<std::string> titles;

    static Svg parse(const std::string& text)
    {
        Svg svg;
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
        Svg& svg = *static_cast<Svg*>(data);
        std::string element = name, cls = attribute(attributes, "class");
        if (element == "g")
            svg.groups.push_back(attribute(attributes, "id"));
        std::string view;
        for (const std::string& id : svg.groups)
            if (!id.empty())
                view = id;
        if (element == "path" && cls.size() > 1 && cls[0] == 's') {
            // "M x y x y x yz": the corners' y values are the 2nd, 4th and 6th numbers.
            std::istringstream d(attribute(attributes, "d").substr(1));
            double numbers[6] = {};
            for (double& n : numbers)
                d >> n;
            svg.triangleYs[view].push_back({numbers[1], numbers[3], numbers[5]});
        }
        if (element == "circle")
            ++svg.circles[view];
        if (element == "rect" && cls.rfind("bounds", 0) == 0)
            ++svg.outlines[view];
        svg.inTitle = element == "title";
        if (svg.inTitle)
            svg.titles.emplace_back();
    }
    static void end(void* data, const XML_Char* name)
    {
        Svg& svg = *static_cast<Svg*>(data);
        if (std::string(name) == "g")
            svg.groups.pop_back();
        svg.inTitle = false;
    }
    static void characters(void* data, const XML_Char* text, int length)
    {
        Svg& svg = *static_cast<Svg*>(data);
        if (svg.inTitle)
            svg.titles.back().append(text, size_t(length));
    }

    std::vector<std::string> groups;
    bool inTitle = false;
};

double meanY(const std::vector<double>& ys)
{
    return (ys[0] + ys[1] + ys[2]) / 3;
}

// wextil-inspect --svg over a file: every face whose indices are good becomes one
// triangle in each view, every sphere one circle, every model one outline and one
// title per view; names are escaped for XML.
TEST(SvgPrinterTest, DrawsEveryFaceInBothViews)
{
    TempDir dir;
    GTAColFixture bad = fullFixture("<a&b>\x01");
    bad.faces.push_back({0, 1, 4}); // index not below the vertex count: not drawn
    std::string path = dir.writeFile(
        "x.col", Bytes().append(col23Entry(fullFixture("one"), 2)).append(col23Entry(bad, 2)).bytes);
    std::string drawing = dir / "x.svg";
    std::ostringstream out, err;
    EXPECT_EQ(runInspectCommand({"--svg", drawing, path}, out, err), 0) << err.str();
    std::vector<uint8_t> bytes = readFile(drawing);
    Svg svg = Svg::parse(std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(svg.wellFormed) << svg.error;
    for (const char* view : {"top", "side"}) {
        SCOPED_TRACE(view);
        EXPECT_EQ(svg.triangleYs[view].size(), 4u);
        EXPECT_EQ(svg.circles[view], 4);
        EXPECT_EQ(svg.outlines[view], 2);
    }
    EXPECT_EQ(svg.titles, (std::vector<std::string>{"one", "<a&b>?", "one", "<a&b>?"}));
}

// Higher Y lies higher in the top view, higher Z higher in the side view (SVG's y
// grows downwards); the side view lies below the top view.
TEST(SvgPrinterTest, DrawsTheRightWayUp)
{
    ColModel model;
    model.name = RsString("ramp");
    setElements<Vertex>(model.vertices, {{0, -5, 0}, {1, -5, 0}, {0, -4, 0},
                                         {0, 5, 10}, {1, 5, 10}, {0, 4, 10}});
    setElements<ColFace>(model.faces, {colFace(0, 1, 2), colFace(3, 4, 5)});
    SvgPrinter printer;
    printer.add(model);
    std::ostringstream out;
    printer.write(out);
    Svg svg = Svg::parse(out.str());
    ASSERT_TRUE(svg.wellFormed) << svg.error;
    ASSERT_EQ(svg.triangleYs["top"].size(), 2u);
    ASSERT_EQ(svg.triangleYs["side"].size(), 2u);
    // The second face lies at Y 4 to 5 and Z 10, the first at Y -5 to -4 and Z 0.
    EXPECT_LT(meanY(svg.triangleYs["top"][1]), meanY(svg.triangleYs["top"][0]));
    EXPECT_LT(meanY(svg.triangleYs["side"][1]), meanY(svg.triangleYs["side"][0]));
    EXPECT_GT(meanY(svg.triangleYs["side"][1]), meanY(svg.triangleYs["top"][0]));
}

TEST(SvgPrinterTest, UnwritableDrawingIsAFailure)
{
    TempDir dir;
    std::string path = dir.writeFile("x.col", col23Entry(fullFixture("one"), 2).bytes);
    std::ostringstream out, err;
    EXPECT_EQ(runInspectCommand({"--svg", dir / "no/such/folder.svg", path}, out, err), 1);
    EXPECT_NE(err.str().find("folder.svg: cannot be written"), std::string::npos) << err.str();
    EXPECT_EQ(runInspectCommand({path, "--svg"}, out, err), 2);
}

} // namespace
