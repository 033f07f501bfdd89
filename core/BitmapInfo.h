#pragma once

#include <cstdint>

namespace kiroda {

// The frame format handed to the face-detection library and written into a photo's
// .bmp: a Windows bitmap info header, little-endian, 40 bytes.
struct BITMAPINFOHEADER {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;  // positive: rows bottom-up
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 24;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// Byte count of a bottom-up BGR24 bitmap: rows padded to four bytes.
constexpr int32_t BitmapBytes(int32_t width, int32_t height) { return ((width * 3 + 3) & ~3) * height; }

}  // namespace kiroda
