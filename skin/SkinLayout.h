#pragma once

#include <QPoint>
#include <QSize>

#include <array>
#include <cstdint>

namespace kiroda {

// The bitmaps the dialog loads to measure the skin, in their loading order.
constexpr std::array<int, 20> MeasuringBitmapIds{300, 301, 302, 303, 155, 158, 146, 164, 178, 160,
                                                 154, 150, 186, 141, 143, 169, 139, 207, 170, 209};
constexpr int ProgramIconId = 128;
constexpr int BackgroundBitmapId = 140;
constexpr int PictureAreaBitmapId = 169;
constexpr int LogoBitmapId = 209;

// How a control's size is found: fixed, a bitmap's size, or a half of the picture area.
enum class SizeFrom { Fixed, Bitmap, LeftHalf, RightHalf };

struct ControlPlacement {
    int id;
    QPoint pos;
    SizeFrom from;
    int bitmapId;  // for SizeFrom::Bitmap
    QSize size;    // for SizeFrom::Fixed
};

// Every control at its pixel position, in the order it is placed (later ones lie above
// earlier ones where they overlap).
inline const std::array<ControlPlacement, 30>& SkinLayout() {
    constexpr auto B = SizeFrom::Bitmap;
    constexpr auto F = SizeFrom::Fixed;
    constexpr QSize label{70, 50};
    static const std::array<ControlPlacement, 30> layout{{
        {1017, {215, 10}, B, 300, {}},
        {1001, {285, 10}, B, 301, {}},
        {1002, {355, 10}, B, 302, {}},
        {1003, {425, 10}, B, 303, {}},
        {1004, {495, 10}, B, 155, {}},
        {1038, {230, 60}, F, 0, label},
        {1037, {283, 60}, F, 0, label},
        {1041, {367, 60}, F, 0, label},
        {1039, {417, 60}, F, 0, label},
        {1042, {507, 60}, F, 0, label},
        {1012, {170, 375}, B, 146, {}},
        {1006, {200, 375}, B, 164, {}},
        {1016, {230, 375}, B, 160, {}},
        {1014, {260, 375}, B, 158, {}},
        {1013, {290, 375}, B, 178, {}},
        {1020, {360, 375}, B, 150, {}},
        {1019, {470, 375}, B, 154, {}},
        {1032, {380, 375}, B, 207, {}},
        {1021, {380, 375}, F, 0, {90, 20}},
        {1033, {335, 375}, B, 170, {}},
        {1030, {160, 368}, B, 139, {}},
        {1018, {510, 365}, B, 141, {}},
        {1015, {560, 365}, B, 143, {}},
        {1011, {160, 340}, F, 0, {430, 15}},
        {1034, {160, 80}, B, 169, {}},
        {1043, {33, 5}, B, 209, {}},
        {1035, {11, 116}, F, 0, {139, 279}},
        {1022, {160, 80}, B, 169, {}},
        {1024, {160, 80}, SizeFrom::LeftHalf, 169, {}},
        {1023, {160, 80}, SizeFrom::RightHalf, 169, {}},
    }};
    return layout;
}

struct ButtonBitmaps {
    int id;
    uint16_t normal;  // also the hover face
    uint16_t pressed;
};

// The faces of the skin's buttons; the hidden button 1032 has none.
constexpr std::array<ButtonBitmaps, 16> ButtonBitmapTable{{
    {1017, 300, 162}, {1001, 301, 148}, {1002, 302, 166}, {1003, 303, 168}, {1004, 155, 156}, {1012, 146, 145},
    {1006, 164, 163}, {1014, 158, 210}, {1013, 178, 179}, {1016, 160, 159}, {1019, 154, 153}, {1020, 150, 149},
    {1018, 141, 177}, {1015, 143, 144}, {1030, 139, 139}, {1033, 170, 208},
}};

}  // namespace kiroda
