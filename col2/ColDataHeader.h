#pragma once

#include "collision/ColElements.h"
#include "serial/Serializable.h"

// The part of a COL2 entry after the name field: entry bytes 32 to 107, stored as
// the memory image of `Block`. Offsets count from byte 4 of the entry.
class ColDataHeader final : public SerializableObject {
public:
    struct Block {
        Box boundingBox;         // 32
        Sphere boundingSphere;   // 56
        uint16_t sphereCount;    // 72
        uint16_t boxCount;       // 74
        uint16_t faceCount;      // 76
        uint16_t reserved0;      // 78
        uint32_t flags;          // 80
        uint32_t sphereOffset;   // 84
        uint32_t boxOffset;      // 88
        uint32_t reserved1;      // 92
        uint32_t vertexOffset;   // 96
        uint32_t faceOffset;     // 100
        uint32_t reserved2;      // 104
    };

    // Bits of `flags`.
    enum Flag : uint32_t {
        notEmpty = 2,      // the entry has at least one sphere, box or face
        hasFaceGroups = 8, // the entry has faces and face groups (never without notEmpty)
    };

    Block block{};
    // The collision version digit ('2' for COL2); 0 means none was set. Not stored.
    char version = 0;

    void load(RsInStream& in) override;
    void store(RsOutStream& out) const override;
    uint32_t byteSize() const override { return sizeof(Block); }
};

static_assert(sizeof(ColDataHeader::Block) == 76, "the COL2 header after the name is 76 bytes");
static_assert(offsetof(ColDataHeader::Block, sphereCount) == 40 &&
                  offsetof(ColDataHeader::Block, flags) == 48 &&
                  offsetof(ColDataHeader::Block, vertexOffset) == 64 &&
                  offsetof(ColDataHeader::Block, reserved2) == 72,
              "COL2 header field offsets");
