#pragma once

#include <cstdint>

namespace kiroda {

// A rendered skin bitmap: this header, then width x height premultiplied 32-bit ARGB
// pixels, row after row, as QImage::Format_ARGB32_Premultiplied holds them.
struct SkinBitmapHeader {
    uint32_t magic;
    uint32_t width;
    uint32_t height;
    uint32_t reserved;
};
constexpr uint32_t SkinBitmapMagic = 0x4B534B4E;  // "KSKN"

}  // namespace kiroda
