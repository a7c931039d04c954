#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "CheckNotice.h"
#include "ColModel.h"
#include "ColModelScan.h"

// What the game does badly with the entries of one collision file, counted model by
// model as they go past: nothing of a model is kept but its name, lower-cased, for
// the repeated-name check. Checks only look; they never change a model.
class ColModelChecks {
public:
    // The game reads 22 bytes of name, up to a zero: 21 characters at most.
    static constexpr size_t gameNameLength = 21;
    // A COL entry's name field holds 23 characters and its zero: a longer name is
    // cut when the entry is written.
    static constexpr size_t storedNameLength = 23;
    // Collision files are registered by base name into slots whose name field is 18
    // bytes with its zero in San Andreas (20 in Vice City): the shorter one counts.
    static constexpr size_t slotNameLength = 17;
    // Bounds may miss a point by this much (metres) before it counts as outside.
    // Packing a vertex to 1/128 m truncates it toward zero, which can take a vertex
    // of tight float bounds up to one step outside on each axis (1.35 cm in all, the
    // sphere's reach), and floats and the sphere's square root round by about 1 mm
    // more. A miss that small changes nothing the game does, and telling it would
    // warn about nearly every converted file; fitting the bounds still closes it.
    static constexpr float boundsTolerance = 0.015f;
    // The camera's sphere cast keeps face indices of 32767 and above in a form it
    // reads back as back faces: it tests the wrong face there.
    static constexpr uint32_t cameraFaces = 32767;

    enum Kind {
        longName,        // 22 characters or more run into the model id
        repeatedName,    // within this file, ignoring letter case
        outsideBounds,   // a vertex, sphere or box beyond the bounding box or sphere
        badFaceIndex,    // an index of a vertex the model does not have
        degenerateFace,  // two equal indices, or zero area
        nothingToCollide, // no spheres, boxes or faces
        farPlane,        // a face whose plane lies 256 m or more from the origin
        denseFaces,      // a car's sphere touches more faces than the game gathers
        cameraFaceLimit, // more faces than the camera's tests read right
        ungroupedFace,   // a face in no face group, of a model with groups
        groupBoxMisses,  // a face group whose box does not hold its faces
        groupPastFaces,  // a face group that reaches past the last face
        kindCount
    };

    struct Finding {
        uint32_t count = 0;     // models (faces for the face kinds)
        std::string firstModel; // the first model it was found in
        float amount = 0;       // outsideBounds: the largest distance outside, metres
        uint32_t invertedBoxes = 0; // outsideBounds: models whose box minimum lies above its maximum
        uint32_t cutNames = 0;  // longName: names longer than a COL entry holds
        Vertex where;           // denseFaces: the first spot, in the first model's axes
    };

    // Said at the end of the bounds notice, when not empty: how the user can have the
    // bounds mended (the batch run names its option; wextil-inspect says nothing).
    std::string boundsRemedy;

    // `packedVertices`: the model's vertices are stored in 1/128 m fixed point (COL2,
    // COL3), so the game sees its corners packed; COL1 stores floats.
    void check(const ColModel& model, bool packedVertices = true);
    // The same for a model just written to COL2, from the vertices and faces as its
    // writer stored them: the same findings, without packing the model again.
    void check(const ColModel& model, const ColModelScan::StoredGeometry& stored);

    const Finding& finding(Kind kind) const { return findings[kind]; }
    // Adds the models that `later` checked, as if they had been checked here after
    // this file's own: one file written as the entries of several.
    void append(const ColModelChecks& later);
    // One notice per kind found, each with its count and first model.
    std::vector<CheckNotice> checkNotices() const;
    // The same as lines of text.
    std::vector<std::string> notices() const;
    // The notice of an output name longer than a slot holds; empty when it fits.
    static CheckNotice slotNameNotice(const std::string& baseName);
    // The notice of an output name that the game registers as an interior's slot,
    // whose collision it loads only inside interiors; empty for other names.
    static CheckNotice interiorSlotNotice(const std::string& baseName);

    // The names of the models checked, in order, for the names of a run.
    std::vector<std::string> names() const;
    // The same as one text, each name followed by a zero byte (a model's name holds
    // none of its own), and their number.
    const std::string& nameText() const { return modelNames; }
    size_t nameCount() const { return modelCount; }
    // Every model of the file is checked: the lower-cased names kept for the
    // repeated-name check go now, on the thread that made them, rather than with the
    // findings on the thread that tells them. A later check or append takes them
    // again from the names.
    void forgetSeenNames();
    // Names are matched ignoring the letter case of A to Z, as the game does.
    static std::string lowerCase(const std::string& name);

private:
    void found(Kind kind, const ColModel& model, uint32_t n = 1);
    // The checks of the name, of its own and among those of the file.
    void checkName(const ColModel& model);
    // The bounds check, from how far the vertices reach (as the game sees them).
    void checkBounds(const ColModel& model, const ColModelScan::Reach& vertexReach);
    void tellFaceCounts(const ColModel& model, const ColModelScan::FaceCounts& counts);
    // `vertexReach`: how far the model's vertices, as the game sees them, reach.
    float distanceOutsideBounds(const ColModel& model, const ColModelScan::Reach& vertexReach) const;
    // `vertices`: the model's vertices as the game sees them, three floats each;
    // `packed`: written by ColModelScan::packVertices.
    void checkFaces(const ColModel& model, const float* vertices, bool packed);
    // `vertices` as for checkFaces.
    void checkFacePlanes(const ColModel& model, const float* vertices);
    // The checks of a model's size as a whole: the faces the camera reads right,
    // the faces a car's sphere touches. `soundGroups`: the model's face groups hold
    // their faces, and the density may go by them.
    void checkFaceCount(const ColModel& model, bool soundGroups);
    // The face groups of a model read from a file, against its faces as read.
    void checkFaceGroups(const ColModel& model);
    // Whether every vertex of the reach lies within `radius` of the model's origin.
    static bool withinOrigin(const ColModelScan::Reach& reach, float radius);
    // The names seen before, taken again where forgetSeenNames let them go.
    void recallSeenNames();
    // Whether `name` repeats one seen before; it counts as seen from then on.
    bool seenBefore(const std::string& name);
    Finding findings[kindCount];
    std::string modelNames; // each followed by a zero byte
    size_t modelCount = 0;
    std::unordered_set<std::string> seenNames; // lower-cased
    bool seenNamesForgotten = false;
};
