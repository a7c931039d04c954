/*
 * Turns source models into the bytes of a source file by appending to a `Bytes` image that the
 * builder only refers to. The single-field calls return the builder so they chain; `model` and
 * `entry` are composed from them, and the free functions at the end run them on a fresh local
 * image. Nothing is checked, so the order of calls alone decides the layout.
 */
#include "SourceFileBuilder.h"

SourceFileBuilder& SourceFileBuilder::limit(uint32_t value)
{
    out.u32(value);
    return *this;
}

SourceFileBuilder& SourceFileBuilder::name(const std::string& characters, uint8_t tail)
{
    out.text(characters).u8(0);
    // Counts from the name's own length, not the image's size, so padding is right at any offset.
    // "ab" uses 3 bytes and gets 1 tail byte; "abc" fills its group and gets none; "abcd" gets 3.
    const size_t used = (characters.size() + 1) % 4;
    out.fill(used == 0 ? 0 : 4 - used, tail);
    return *this;
}

SourceFileBuilder& SourceFileBuilder::bounds(const float (&sphere)[4], const float (&box)[6])
{
    for (float value : sphere)
        out.f32(value);
    for (float value : box)
        out.f32(value);
    return *this;
}

SourceFileBuilder& SourceFileBuilder::count(uint32_t n)
{
    out.u32(n);
    return *this;
}

SourceFileBuilder& SourceFileBuilder::sphere(const SourceSphere& s)
{
    out.vec(s.x, s.y, s.z).f32(s.radius).surface(s.surface);
    return *this;
}

SourceFileBuilder& SourceFileBuilder::line(const SourceLine& l)
{
    out.vec(l.start[0], l.start[1], l.start[2]).vec(l.end[0], l.end[1], l.end[2]);
    return *this;
}

SourceFileBuilder& SourceFileBuilder::box(const SourceBox& b)
{
    out.vec(b.corner0[0], b.corner0[1], b.corner0[2])
        .vec(b.corner1[0], b.corner1[1], b.corner1[2])
        .surface(b.surface);
    return *this;
}

SourceFileBuilder& SourceFileBuilder::vertex(const SourceVertex& v)
{
    out.vec(v.x, v.y, v.z);
    return *this;
}

SourceFileBuilder& SourceFileBuilder::face(const SourceFace& f)
{
    out.u32(f.a).u32(f.b).u32(f.c);
    return *this;
}

// An empty array still writes its zero count, so a model with no elements takes 40 + 5 * 4 = 60
// bytes.
SourceFileBuilder& SourceFileBuilder::model(const SourceModel& m)
{
    bounds(m.boundingSphere, m.boundingBox);
    count(uint32_t(m.spheres.size()));
    for (const SourceSphere& s : m.spheres)
        sphere(s);
    count(uint32_t(m.lines.size()));
    for (const SourceLine& l : m.lines)
        line(l);
    count(uint32_t(m.boxes.size()));
    for (const SourceBox& b : m.boxes)
        box(b);
    count(uint32_t(m.vertices.size()));
    for (const SourceVertex& v : m.vertices)
        vertex(v);
    count(uint32_t(m.faces.size()));
    for (const SourceFace& f : m.faces)
        face(f);
    return *this;
}

SourceFileBuilder& SourceFileBuilder::entry(const SourceModel& m)
{
    return name(m.name).model(m);
}

Bytes sourceModelBody(const SourceModel& model)
{
    Bytes out;
    SourceFileBuilder(out).model(model);
    return out;
}

Bytes sourceEntry(const SourceModel& model)
{
    Bytes out;
    SourceFileBuilder(out).entry(model);
    return out;
}

std::vector<uint8_t> sourceFile(const std::vector<SourceModel>& models, uint32_t limit)
{
    Bytes out;
    SourceFileBuilder file(out);
    file.limit(limit);
    for (const SourceModel& model : models)
        file.entry(model);
    // `out.bytes` is a member, so a plain return would copy it.
    return std::move(out.bytes);
}
