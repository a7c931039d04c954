#pragma once

// A growing little-endian byte image, written field by field so that fixtures do
// not depend on the memory layout of the records under test.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

inline uint32_t bitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

class Bytes {
public:
    std::vector<uint8_t> bytes;

    Bytes() = default;
    Bytes(std::initializer_list<uint8_t> raw) : bytes(raw) {}
    // Takes over an image built elsewhere (a whole source file, say).
    Bytes(std::vector<uint8_t> image) : bytes(std::move(image)) {}

    Bytes& u8(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    Bytes& u16(uint16_t value) { return u8(uint8_t(value)).u8(uint8_t(value >> 8)); }
    Bytes& i16(int16_t value) { return u16(static_cast<uint16_t>(value)); }
    Bytes& u32(uint32_t value)
    {
        const uint8_t field[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                                  uint8_t(value >> 24)};
        bytes.insert(bytes.end(), field, field + 4);
        return *this;
    }
    Bytes& f32(float value) { return u32(bitsOf(value)); }
    Bytes& vec(float x, float y, float z) { return f32(x).f32(y).f32(z); }
    // material, flag, brightness, light
    Bytes& surface(const uint8_t (&values)[4])
    {
        bytes.insert(bytes.end(), values, values + 4);
        return *this;
    }
    Bytes& text(const std::string& characters)
    {
        bytes.insert(bytes.end(), characters.begin(), characters.end());
        return *this;
    }
    // A text field of `width` bytes: the characters (fewer than `width`), then zeros.
    Bytes& textField(const std::string& characters, size_t width)
    {
        return text(characters).zeros(width - characters.size());
    }
    Bytes& zeros(size_t n) { return fill(n, 0); }
    Bytes& fill(size_t n, uint8_t value)
    {
        bytes.insert(bytes.end(), n, value);
        return *this;
    }
    // Pads with `value` until the image is `total` bytes long.
    Bytes& padTo(size_t total, uint8_t value = 0)
    {
        if (bytes.size() < total)
            bytes.insert(bytes.end(), total - bytes.size(), value);
        return *this;
    }
    Bytes& append(const Bytes& other)
    {
        bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
        return *this;
    }
    // Overwrites the four bytes at `offset` (a field known only once the rest is written).
    Bytes& setU32(size_t offset, uint32_t value)
    {
        for (size_t i = 0; i < 4; ++i)
            bytes.at(offset + i) = uint8_t(value >> (8 * i));
        return *this;
    }

    size_t size() const { return bytes.size(); }
};
