/*
 * Packs red, green and blue into one integer and converts to and from QColor, dropping alpha on
 * the way.
 */
#pragma once

#include <QColor>

#include <cstdint>

namespace kiroda {

// A colour as the skin code keeps it: 0x00BBGGRR.
using COLORREF = uint32_t;

constexpr int RedOf(COLORREF c) { return int(c & 0xFF); }
constexpr int GreenOf(COLORREF c) { return int((c >> 8) & 0xFF); }
constexpr int BlueOf(COLORREF c) { return int((c >> 16) & 0xFF); }
// Channels must be within 0 to 255, as nothing masks them: Rgb(255, 128, 0) gives 0x000080FF.
constexpr COLORREF Rgb(int r, int g, int b) { return COLORREF(r) | COLORREF(g) << 8 | COLORREF(b) << 16; }
inline QColor ToQColor(COLORREF c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }
inline COLORREF ToColorRef(const QColor& c) { return Rgb(c.red(), c.green(), c.blue()); }

}  // namespace kiroda
