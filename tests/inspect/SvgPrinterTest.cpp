#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <memory>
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
// triangle in each view (or, seen edge on, the pixels it covers), every sphere one
// circle, every model one outline and one title per view; names are escaped for XML.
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
        EXPECT_EQ(svg.circles[view], 4);
        EXPECT_EQ(svg.outlines[view], 2);
        EXPECT_EQ(svg.boundingSphereClasses[view], (std::vector<std::string>{"bounds", "bounds"}));
        // The first model's name stands at its place, as text one can read without
        // hovering; the second model lies at the same place, and its name, which
        // would cover the first, is listed in the legend instead.
        EXPECT_EQ(svg.names[view], (std::vector<std::string>{"one"}));
    }
    EXPECT_TRUE(svg.legendHas("1 name left out of both views, where they would cover others: "
                              "<a&b>?"));
    // From above every face shows its area; from the side the faces at Z 0 are edges.
    EXPECT_EQ(svg.triangleYs["top"].size(), 4u);
    EXPECT_EQ(svg.triangleYs["side"].size(), 2u);
    EXPECT_TRUE(svg.legendHas("drawn as the pixels they cover: 0 in the top view, 2 in the side "
                              "view"));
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
    setElements<Vertex>(model.vertices, {{0, -5, 0}, {1, -5, 0}, {0, -4, 1},
                                         {0, 5, 10}, {1, 5, 10}, {0, 4, 11}});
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
    EXPECT_TRUE(svg.legendHas("a model's bounding box and sphere, the model's name above them"));
    EXPECT_TRUE(svg.legendHas("a collision box"));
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
    // One path a material: the two faces of material 4 together.
    EXPECT_EQ(svg.triangleClasses["top"], (std::vector<std::string>{"m4", "m4", "m9"}));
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
    // The face at one vertex has no area: it fills the pixel it lies in.
    EXPECT_EQ(svg.triangleYs["top"].size(), 1u);
    EXPECT_EQ(svg.pixelRectangles["top"], 1);
    EXPECT_TRUE(svg.legendHas("drawn as the pixels they cover: 1 in the top view, 1 in the side "
                              "view"));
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

// A terrain of `columns` by `rows` vertices `spacing` metres apart from `corner`, two
// faces a cell, its height a gentle wave.
void terrain(ColModel& model, const std::string& name, Vertex corner, uint32_t columns,
             uint32_t rows, float spacing)
{
    model.name = RsString(name.c_str());
    model.vertices.allocateForOverwrite(columns * rows);
    for (uint32_t row = 0; row < rows; ++row)
        for (uint32_t column = 0; column < columns; ++column)
            model.vertices.data[row * columns + column] =
                Vertex{corner.x + column * spacing, corner.y + row * spacing,
                       corner.z + 3 * std::sin(column * 0.05f) * std::cos(row * 0.07f)};
    model.faces.allocateForOverwrite(2 * (columns - 1) * (rows - 1));
    uint32_t face = 0;
    for (uint32_t row = 0; row + 1 < rows; ++row)
        for (uint32_t column = 0; column + 1 < columns; ++column) {
            uint32_t i = row * columns + column;
            model.faces.data[face++] = colFace(i, i + columns, i + 1);
            model.faces.data[face++] = colFace(i + 1, i + columns, i + columns + 1);
        }
    model.boundingBox = Box{corner, {corner.x + (columns - 1) * spacing,
                                     corner.y + (rows - 1) * spacing, corner.z + 3}};
}

// A level of 420,000 faces gives a drawing of at most 8 MB and 100,000 elements: the
// faces of a model are a path per shade, and those too small to see at the drawing's
// scale fill the pixels they cover; every face is drawn one way or the other.
TEST(SvgPrinterTest, LargeLevelStaysSmall)
{
    // Six terrains of 69,938 faces, from a dense one (a face a fifth of a pixel) to
    // a coarser one, side by side and overlapping, and a small coarse one whose
    // faces cover many pixels each.
    std::vector<std::unique_ptr<ColModel>> models;
    std::vector<const ColModel*> drawnModels;
    uint64_t faces = 0;
    for (int i = 0; i < 7; ++i) {
        models.push_back(std::make_unique<ColModel>());
        const uint32_t side = i < 6 ? 188 : 20;
        const float spacing = i < 6 ? 0.25f * float(i + 1) : 10.0f;
        terrain(*models.back(), "terrain_" + std::to_string(i),
                Vertex{i * 60.0f, i * 20.0f, i * 2.0f}, side, side, spacing);
        faces += models.back()->faces.count;
        drawnModels.push_back(models.back().get());
    }
    ASSERT_GE(faces, 420000u);
    SvgPrinter printer;
    for (const ColModel* model : drawnModels)
        printer.add(*model);
    std::ostringstream out;
    printer.write(out);
    const std::string text = out.str();
    Svg svg = Svg::parse(text);
    ASSERT_TRUE(svg.wellFormed) << svg.error;
    EXPECT_LE(text.size(), 8u * 1000 * 1000);
    EXPECT_LE(svg.elements, 100000u);
    for (const char* view : {"top", "side"}) {
        SCOPED_TRACE(view);
        // The coarse terrain is drawn face by face from above, the dense ones as
        // pixels.
        if (std::string(view) == "top") {
            EXPECT_GT(svg.triangleYs[view].size(), 500u);
        }
        EXPECT_GT(svg.pixelRectangles[view], 0);
        const std::string line = "drawn as the pixels they cover: ";
        uint64_t small[2] = {};
        for (const std::string& legendLine : svg.legend)
            if (legendLine.find(line) != std::string::npos)
                std::sscanf(legendLine.c_str() + legendLine.find(line) + line.size(),
                            "%" SCNu64 " in the top view, %" SCNu64, &small[0], &small[1]);
        EXPECT_EQ(svg.triangleYs[view].size() + small[std::string(view) == "top" ? 0 : 1], faces);
    }
    for (double number : svg.numbers)
        ASSERT_LE(std::abs(number), std::max(svg.width, svg.height)) << number;
}

// The names of 81 models that lie close together never cover one another: those that
// would are left out of the view and listed in the legend, each name in one place.
TEST(SvgPrinterTest, NamesNeverOverlap)
{
    std::vector<std::unique_ptr<ColModel>> models;
    std::vector<const ColModel*> drawnModels;
    std::vector<std::string> expected;
    for (int i = 0; i < 81; ++i) {
        models.push_back(std::make_unique<ColModel>());
        ColModel& model = *models.back();
        char name[32];
        std::snprintf(name, sizeof name, "harbour_crane_%02d_lod", i);
        expected.push_back(name);
        float x = float(i % 9) * 3, y = float(i / 9) * 3;
        model.name = RsString(name);
        setElements<Vertex>(model.vertices, {{x, y, 0}, {x + 2, y, 1}, {x, y + 2, float(i % 5)}});
        setElements<ColFace>(model.faces, {colFace(0, 1, 2)});
        model.boundingBox = Box{{x, y, 0}, {x + 2, y + 2, 4}};
        drawnModels.push_back(&model);
    }
    Svg svg = drawn(drawnModels);
    ASSERT_TRUE(svg.wellFormed) << svg.error;
    std::string legend;
    for (const std::string& line : svg.legend)
        legend += line + "\n";
    for (const char* view : {"top", "side"}) {
        SCOPED_TRACE(view);
        const auto& names = svg.names[view];
        const auto& places = svg.namePlaces[view];
        ASSERT_EQ(names.size(), places.size());
        EXPECT_GT(names.size(), 3u);
        EXPECT_LT(names.size(), 81u) << "the models lie too close for every name";
        // Each name as a box: from its baseline up a font's height (11 pixels), as
        // wide as 0.6 of that a letter, as a sans-serif font sets these names.
        for (size_t a = 0; a < names.size(); ++a)
            for (size_t b = a + 1; b < names.size(); ++b) {
                const double widthA = 0.6 * 11 * names[a].size(), widthB = 0.6 * 11 * names[b].size();
                const bool apart = places[a].x + widthA <= places[b].x ||
                                   places[b].x + widthB <= places[a].x ||
                                   places[a].y <= places[b].y - 11 || places[b].y <= places[a].y - 11;
                EXPECT_TRUE(apart) << names[a] << " covers " << names[b];
            }
    }
    // Every name is shown in a view or listed as left out of it.
    const std::string topLeftOut = legend.substr(0, legend.find("left out of the side view"));
    for (const std::string& name : expected) {
        const auto& top = svg.names["top"];
        const bool shown = std::find(top.begin(), top.end(), name) != top.end();
        EXPECT_NE(shown, topLeftOut.find(name) != std::string::npos) << name << "\n" << legend;
    }
}

// Bounds that miss some of their model's geometry are marked as the inverted box is.
TEST(SvgPrinterTest, BoundsThatMissAreMarked)
{
    const struct {
        const char* name;
        Box box;
        Sphere sphere;
        const char* boxClass;
        const char* sphereClass;
    } cases[] = {
        {"fitting", {{0, 0, 0}, {2, 2, 2}}, {{1, 1, 1}, 1.8f}, "bounds", "bounds"},
        {"short box", {{0, 0, 0}, {1, 2, 2}}, {{1, 1, 1}, 1.8f}, "bounds missed", "bounds"},
        {"small sphere", {{0, 0, 0}, {2, 2, 2}}, {{1, 1, 1}, 1}, "bounds", "bounds missed"},
        {"inverted", {{0, 2, 0}, {2, 0, 2}}, {{1, 1, 1}, 1.8f}, "bounds inverted", "bounds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ColModel model;
        model.name = RsString(c.name);
        setElements<Vertex>(model.vertices, {{0, 0, 0}, {2, 0, 1}, {0, 2, 2}});
        setElements<ColFace>(model.faces, {colFace(0, 1, 2)});
        model.boundingBox = c.box;
        model.boundingSphere = c.sphere;
        Svg svg = drawn({&model});
        ASSERT_TRUE(svg.wellFormed) << svg.error;
        for (const char* view : {"top", "side"}) {
            EXPECT_EQ(svg.boxClasses[view], (std::vector<std::string>{c.boxClass}));
            EXPECT_EQ(svg.boundingSphereClasses[view], (std::vector<std::string>{c.sphereClass}));
        }
    }
}

// --model draws one model of the file: every model of that name, else of that name in
// another letter case, else the entry of that index. A name no model has is wrong
// usage, and nothing is drawn.
TEST(SvgPrinterTest, ModelOptionDrawsOneModel)
{
    TempDir dir;
    Bytes file;
    for (const char* name : {"alpha", "Beta", "12", "gamma", "alpha"})
        file.append(col23Entry(fullFixture(name), 2));
    std::string path = dir.writeFile("x.col", file.bytes);
    const struct {
        const char* wanted;
        std::vector<std::string> drawn;
    } cases[] = {
        {"alpha", {"alpha", "alpha"}},
        {"BETA", {"Beta"}},
        {"3", {"gamma"}},
        {"12", {"12"}}, // a name before an index
        {"2", {"12"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted);
        std::string drawing = dir / "one.svg";
        std::ostringstream out, err;
        ASSERT_EQ(runInspectCommand({"--svg", drawing, "--model", c.wanted, path}, out, err), 0)
            << err.str();
        Svg svg = drawingFile(drawing);
        ASSERT_TRUE(svg.wellFormed) << svg.error;
        EXPECT_EQ(svg.titles.size(), 2 * c.drawn.size());
        EXPECT_EQ(std::vector<std::string>(svg.titles.begin(), svg.titles.begin() + c.drawn.size()),
                  c.drawn);
    }

    for (const char* unknown : {"delta", "5"}) {
        SCOPED_TRACE(unknown);
        std::ostringstream out, err;
        EXPECT_EQ(runInspectCommand({"--svg", dir / "none.svg", "--model", unknown, path}, out, err), 2);
        EXPECT_NE(err.str().find(path + " has no model \"" + unknown + "\""), std::string::npos)
            << err.str();
        EXPECT_FALSE(fileExists(dir / "none.svg"));
    }
    std::ostringstream out, err;
    EXPECT_EQ(runInspectCommand({"--model", "alpha", path}, out, err), 2);
    EXPECT_NE(err.str().find("--model chooses what --svg draws"), std::string::npos) << err.str();
}

} // namespace
