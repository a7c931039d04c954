#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "GTAColFixtures.h"
#include "SvgReader.h"
#include "inspect/InspectCommand.h"
#include "inspect/SvgPrinter.h"

namespace {

using Svg = SvgReader;

Svg drawn(const std::vector<const ColModel*>& models)
{
    SvgPrinter printer;
    for (const ColModel* model : models)
        printer.add(*model);
    std::ostringstream out;
    printer.write(out);
    return Svg::parse(out.str());
}

Svg drawingFile(const std::string& path)
{
    std::vector<uint8_t> bytes = readFile(path);
    return Svg::parse(std::string(bytes.begin(), bytes.end()));
}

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
    Svg svg = drawingFile(drawing);
    ASSERT_TRUE(svg.wellFormed) << svg.error;
    for (const char* view : {"top", "side"}) {
        SCOPED_TRACE(view);
        EXPECT_EQ(svg.triangleYs[view].size(), 4u);
        EXPECT_EQ(svg.circles[view], 4);
        EXPECT_EQ(svg.outlines[view], 2);
        // Each model's name stands at its place, as text one can read without hovering.
        EXPECT_EQ(svg.names[view], (std::vector<std::string>{"one", "<a&b>?"}));
    }
    EXPECT_EQ(svg.titles, (std::vector<std::string>{"one", "<a&b>?", "one", "<a&b>?"}));
    // The face the game cannot draw is counted rather than lost.
    EXPECT_TRUE(svg.legendHas("1 face not drawn: they refer to a vertex the model does not "
                              "have"));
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
    Svg svg = drawn({&model});
    ASSERT_TRUE(svg.wellFormed) << svg.error;
    ASSERT_EQ(svg.triangleYs["top"].size(), 2u);
    ASSERT_EQ(svg.triangleYs["side"].size(), 2u);
    // The second face lies at Y 4 to 5 and Z 10, the first at Y -5 to -4 and Z 0.
    EXPECT_LT(meanY(svg.triangleYs["top"][1]), meanY(svg.triangleYs["top"][0]));
    EXPECT_LT(meanY(svg.triangleYs["side"][1]), meanY(svg.triangleYs["side"][0]));
    EXPECT_GT(meanY(svg.triangleYs["side"][1]), meanY(svg.triangleYs["top"][0]));
}

// The legend says what the shades, the circles and the outlines mean; with one
// material the faces are shaded by height, from the lowest to the highest Z.
TEST(SvgPrinterTest, LegendExplainsTheDrawing)
{
    ColModel model;
    model.name = RsString("ramp");
    setElements<Vertex>(model.vertices, {{0, -5, -2}, {1, -5, -2}, {0, -4, -2},
                                         {0, 5, 10}, {1, 5, 10}, {0, 4, 10}});
    setElements<ColFace>(model.faces, {colFace(0, 1, 2), colFace(3, 4, 5)});
    model.boundingBox = Box{{0, -5, -2}, {1, 5, 10}};
    Svg svg = drawn({&model});
    ASSERT_TRUE(svg.wellFormed) << svg.error;
    EXPECT_EQ(svg.triangleClasses["top"], (std::vector<std::string>{"s0", "s15"}));
    EXPECT_TRUE(svg.legendHas("faces shaded by height: dark blue at Z -2.0 m, pale yellow at Z 10.0 m"));
    EXPECT_TRUE(svg.legendHas("a collision sphere"));
    EXPECT_TRUE(svg.legendHas("a model's bounding box, the model's name above it"));
    EXPECT_TRUE(svg.legendHas("a bounding box whose minimum lies above its maximum"));
    EXPECT_TRUE(svg.legendHas("the axes through the origin"));
    EXPECT_FALSE(svg.legendHas("not drawn")) << "nothing was left out";
}

// Faces that carry several materials are shaded by material, each with its entry
// in the legend.
TEST(SvgPrinterTest, SeveralMaterialsShadeByMaterial)
{
    ColModel model;
    model.name = RsString("road");
    setElements<Vertex>(model.vertices, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 5}});
    ColFace tarmac = colFace(0, 1, 2), grass = colFace(1, 2, 3), more = colFace(0, 2, 3);
    tarmac.surface.material = 4;
    grass.surface.material = 9;
    more.surface.material = 4;
    setElements<ColFace>(model.faces, {tarmac, grass, more});
    Svg svg = drawn({&model});
    ASSERT_TRUE(svg.wellFormed) << svg.error;
    EXPECT_EQ(svg.triangleClasses["side"], (std::vector<std::string>{"m4", "m9", "m4"}));
    EXPECT_TRUE(svg.legendHas("faces shaded by their material"));
    EXPECT_TRUE(svg.legendHas("material 4"));
    EXPECT_TRUE(svg.legendHas("material 9"));
    EXPECT_FALSE(svg.legendHas("material 0"));
    EXPECT_FALSE(svg.legendHas("by height"));
}

// Each view is framed with ticks in metres; the axes through the origin are drawn
// where the view holds the origin, and not where it does not.
TEST(SvgPrinterTest, TicksAndTheOrigin)
{
    ColModel around, away;
    around.name = RsString("around");
    setElements<Vertex>(around.vertices, {{-10, -10, -10}, {10, -10, 10}, {0, 10, 0}});
    setElements<ColFace>(around.faces, {colFace(0, 1, 2)});
    away.name = RsString("away");
    setElements<Vertex>(away.vertices, {{100, 100, 100}, {120, 100, 110}, {100, 130, 100}});
    setElements<ColFace>(away.faces, {colFace(0, 1, 2)});
    away.boundingBox = Box{{100, 100, 100}, {120, 130, 110}};

    Svg svg = drawn({&around});
    ASSERT_TRUE(svg.wellFormed) << svg.error;
    for (const char* view : {"top", "side"}) {
        SCOPED_TRACE(view);
        EXPECT_EQ(svg.originLines[view], 2);
        const std::vector<std::string>& labels = svg.tickLabels[view];
        for (const char* label : {"-10", "0", "10"})
            EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label;
    }
    Svg far = drawn({&away});
    ASSERT_TRUE(far.wellFormed) << far.error;
    EXPECT_EQ(far.originLines["top"], 0);
    EXPECT_FALSE(far.tickLabels["top"].empty());
}

// Any value gives a well-formed drawing: coordinates at the ends of the float range
// are drawn to scale, coordinates that are not finite are left out and counted,
// and every number written stays inside the drawing.
TEST(SvgPrinterTest, HugeAndNotFiniteCoordinates)
{
    const float huge = std::numeric_limits<float>::max();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ColModel far, broken;
    far.name = RsString("far");
    setElements<Vertex>(far.vertices, {{-huge, -huge, -huge}, {huge, -huge, huge}, {huge, huge, 0}});
    // The second face has all its corners at one vertex: still three of them.
    setElements<ColFace>(far.faces, {colFace(0, 1, 2), colFace(1, 1, 1)});
    setElements<ColObject<Sphere>>(far.spheres, {{Sphere{{huge, huge, huge}, huge}, {}}});
    far.boundingBox = Box{{-huge, -huge, -huge}, {huge, huge, huge}};
    broken.name = RsString("broken");
    setElements<Vertex>(broken.vertices, {{0, 0, 0}, {nan, 0, 0}, {0, inf, 0}, {1, 1, -inf}});
    setElements<ColFace>(broken.faces, {colFace(0, 1, 2), colFace(0, 2, 3), colFace(0, 0, 3)});
    setElements<ColObject<Sphere>>(broken.spheres, {{Sphere{{0, 0, 0}, nan}, {}},
                                                    {Sphere{{inf, 0, 0}, 1}, {}}});
    broken.boundingBox = Box{{0, 0, 0}, {nan, 1, 1}};

    Svg svg = drawn({&far, &broken});
    ASSERT_TRUE(svg.wellFormed) << svg.error;
    EXPECT_EQ(svg.triangleYs["top"].size(), 2u);
    EXPECT_EQ(svg.circles["top"], 1);
    EXPECT_EQ(svg.outlines["top"], 1);
    for (double number : svg.numbers) {
        EXPECT_TRUE(std::isfinite(number)) << number;
        EXPECT_LE(std::abs(number), std::max(svg.width, svg.height)) << number;
    }
    EXPECT_TRUE(svg.legendHas("3 faces not drawn: a corner has a coordinate that is not a "
                              "finite number"));
    EXPECT_TRUE(svg.legendHas("2 spheres not drawn: the centre or the radius is not a finite "
                              "number"));
    EXPECT_TRUE(svg.legendHas("1 bounding box not drawn"));
}

// Several files give one drawing each, OUT-NAME.svg, each with the models of its
// own file; one file gives OUT.svg itself.
TEST(SvgPrinterTest, OneDrawingPerFile)
{
    TempDir dir;
    std::string a = dir.writeFile("a.col", col23Entry(fullFixture("alpha"), 2).bytes);
    std::string b = dir.writeFile("lv/b.level.col", col23Entry(fullFixture("beta"), 2).bytes);
    std::string again = dir.writeFile("other/a.col", col23Entry(fullFixture("gamma"), 2).bytes);
    std::ostringstream out, err;
    ASSERT_EQ(runInspectCommand({"--svg", dir / "out.svg", a, b, again}, out, err), 0) << err.str();
    EXPECT_FALSE(fileExists(dir / "out.svg"));
    const struct {
        const char* file;
        const char* model;
    } drawings[] = {{"out-a.svg", "alpha"}, {"out-b.level.svg", "beta"}, {"out-a-2.svg", "gamma"}};
    for (const auto& drawing : drawings) {
        SCOPED_TRACE(drawing.file);
        Svg svg = drawingFile(dir / drawing.file);
        ASSERT_TRUE(svg.wellFormed) << svg.error;
        EXPECT_EQ(svg.titles, (std::vector<std::string>{drawing.model, drawing.model}));
    }

    ASSERT_EQ(runInspectCommand({"--svg", dir / "one.svg", b}, out, err), 0) << err.str();
    EXPECT_EQ(drawingFile(dir / "one.svg").titles, (std::vector<std::string>{"beta", "beta"}));
    EXPECT_EQ(folderEntries(dir.path()),
              (std::vector<std::string>{"a.col", "lv", "one.svg", "other", "out-a-2.svg",
                                        "out-a.svg", "out-b.level.svg"}));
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
