/*
 * Makes the parts of a ColModel from plain values, puts them into its arrays and compares two
 * models bit for bit. Elements from the small makers go through setElements into a model, and
 * sameModel later holds the model under test against the expected one, using sameArray for the
 * arrays. The first difference found comes back as a failure text, so the call belongs inside
 * EXPECT_TRUE.
 */
#pragma once

// Collision models built in the tests: element makers, filling a model array, and
// comparing whole models.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "collision/ColModel.h"

inline ColObject<Sphere> colSphere(Vertex center, float radius, ColSurface surface = {})
{
    ColObject<Sphere> sphere;
    sphere.center = center;
    sphere.radius = radius;
    sphere.surface = surface;
    return sphere;
}

inline ColObject<Box> colBox(Vertex min, Vertex max, ColSurface surface = {})
{
    ColObject<Box> box;
    box.min = min;
    box.max = max;
    box.surface = surface;
    return box;
}

inline ColFace colFace(uint32_t a, uint32_t b, uint32_t c, ColSurface surface = {})
{
    return ColFace{a, b, c, surface};
}

// A new FaceGroup has only its corners zeroed, so both ends of the range must be set here;
// otherwise sameArray would compare undefined bytes.
inline FaceGroup faceGroup(Vertex min, Vertex max, uint16_t startFace, uint16_t endFace)
{
    FaceGroup group;
    group.min = min;
    group.max = max;
    group.startFace = startFace;
    group.endFace = endFace;
    return group;
}

// Replaces the elements of a model array.
template <typename Element, typename Container>
void setElements(Container& container, std::initializer_list<Element> elements)
{
    container.release();
    // The list's storage ends with the caller's statement, so the array needs the copy that
    // allocate makes.
    container.allocate(static_cast<uint32_t>(elements.size()), elements.begin());
}

// Compares bits, not values: 0.0f and -0.0f differ, while two NaNs with the same bits are equal.
template <typename Container>
::testing::AssertionResult sameArray(const char* what, const Container& actual,
                                     const Container& expected)
{
    // The counts must match first, because the length for memcmp comes from `actual` alone.
    if (actual.count != expected.count)
        return ::testing::AssertionFailure()
               << what << ": " << actual.count << " elements instead of " << expected.count;
    // An empty array has a null pointer, which memcmp must not be given even for zero bytes.
    if (actual.count != 0 &&
        std::memcmp(actual.data, expected.data, actual.byteSize()) != 0)
        return ::testing::AssertionFailure() << what << ": the elements differ";
    // Data is null exactly when the count is 0; this is checked on `actual` only.
    if ((actual.data == nullptr) != (actual.count == 0))
        return ::testing::AssertionFailure() << what << ": the array does not match its count";
    return ::testing::AssertionSuccess();
}

// Equal models: the same name text, bounds bits and elements.
inline ::testing::AssertionResult sameModel(const ColModel& actual, const ColModel& expected)
{
    // The std::string on the left makes this a comparison of texts; two c_str() results would
    // compare as addresses.
    if (std::string(actual.name.c_str()) != expected.name.c_str())
        return ::testing::AssertionFailure() << "name \"" << actual.name.c_str()
                                             << "\" instead of \"" << expected.name.c_str() << "\"";
    if (std::memcmp(&actual.boundingBox, &expected.boundingBox, sizeof(Box)) != 0 ||
        std::memcmp(&actual.boundingSphere, &expected.boundingSphere, sizeof(Sphere)) != 0)
        return ::testing::AssertionFailure() << "the bounds differ";
    // All three comparisons run while the list is built; the loop then returns the first failure
    // in list order.
    for (auto result : {sameArray("spheres", actual.spheres, expected.spheres),
                        sameArray("boxes", actual.boxes, expected.boxes),
                        sameArray("faces", actual.faces, expected.faces)})
        if (!result)
            return result;
    for (auto result : {sameArray("vertices", actual.vertices, expected.vertices),
                        sameArray("face groups", actual.faceGroups, expected.faceGroups),
                        sameArray("lines", actual.lines, expected.lines)})
        if (!result)
            return result;
    return ::testing::AssertionSuccess();
}
