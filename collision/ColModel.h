#pragma once

#include "ColElements.h"
#include "serial/RsString.h"
#include "serial/Serializable.h"

// The arrays of a collision model. Neither adds anything to DataContainer: they
// name the two kinds of model array, those whose elements carry a surface and the rest.
template <typename T>
class PrintableColContainer : public DataContainer<T> {};

template <typename T>
class ColObjectContainer : public PrintableColContainer<T> {};

// One collision model in memory, in target axes (lines excepted: they keep their
// source values). Handed from the reader to the COL2 writer by reference.
struct ColModel {
    ColModel() = default;
    ColModel(const ColModel&) = delete;
    // Replaces every member by a deep copy of the other model's member.
    ColModel& operator=(const ColModel&) = default;
    // Exchanges the whole content of two models without copying any array.
    void swap(ColModel& other) noexcept;

    RsString name;
    Box boundingBox;
    Sphere boundingSphere;
    ColObjectContainer<ColObject<Sphere>> spheres;
    ColObjectContainer<ColObject<Box>> boxes;
    ColObjectContainer<ColFace> faces;
    PrintableColContainer<Vertex> vertices;
    PrintableColContainer<FaceGroup> faceGroups;
    PrintableColContainer<Line> lines;
};
