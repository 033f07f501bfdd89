#pragma once

#include "core/ControlIds.h"

#include <QPoint>
#include <QSize>

#include <array>
#include <cstdint>

namespace kiroda {

// The bitmaps the dialog loads to measure the skin, in their loading order.
constexpr std::array<int, 20> MeasuringBitmapIds{300, 301, 302, 303, 155, 158, 146, 164, 178, 160,
                                                 154, 150, 186, 141, 143, 169, 139, 207, 170, 209};
constexpr int ProgramIconId = IDR_MAINFRAME;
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
        {IDC_SOLO, {215, 10}, B, 300, {}},
        {IDC_CONFERENCE, {285, 10}, B, 301, {}},
        {IDC_VIDEO, {355, 10}, B, 302, {}},
        {IDC_VIDEO_TRACING, {425, 10}, B, 303, {}},
        {IDC_PHOTO, {495, 10}, B, 155, {}},
        {IDC_LABEL_SOLO, {230, 60}, F, 0, label},
        {IDC_LABEL_CONFERENCE, {283, 60}, F, 0, label},
        {IDC_LABEL_VIDEO, {367, 60}, F, 0, label},
        {IDC_LABEL_VIDEO_TRACING, {417, 60}, F, 0, label},
        {IDC_LABEL_PHOTO, {507, 60}, F, 0, label},
        {IDC_BACKWARD, {170, 375}, B, 146, {}},
        {IDC_STOP, {200, 375}, B, 164, {}},
        {IDC_RECORD, {230, 375}, B, 160, {}},
        {IDC_PLAY, {260, 375}, B, 158, {}},
        {IDC_FORWARD, {290, 375}, B, 178, {}},
        {IDC_VOLUME_DOWN, {360, 375}, B, 150, {}},
        {IDC_VOLUME_UP, {470, 375}, B, 154, {}},
        {IDC_HIDDEN, {380, 375}, B, 207, {}},
        {IDC_VOLUME, {380, 375}, F, 0, {90, 20}},
        {IDC_MUTE, {335, 375}, B, 170, {}},
        {IDC_STRIP, {160, 368}, B, 139, {}},
        {IDC_DEVICE, {510, 365}, B, 141, {}},
        {IDC_SHARE, {560, 365}, B, 143, {}},
        {IDC_POSITION, {160, 340}, F, 0, {430, 15}},
        {IDC_PICTURE_FRAME, {160, 80}, B, 169, {}},
        {IDC_LOGO, {33, 5}, B, 209, {}},
        {IDC_LIST, {11, 116}, F, 0, {139, 279}},
        {IDC_WHOLE, {160, 80}, B, 169, {}},
        {IDC_RIGHT, {160, 80}, SizeFrom::LeftHalf, 169, {}},
        {IDC_LEFT, {160, 80}, SizeFrom::RightHalf, 169, {}},
    }};
    return layout;
}

struct ButtonBitmaps {
    int id;
    uint16_t normal;  // also the hover face
    uint16_t pressed;
};

// The faces of the skin's buttons; the hidden button IDC_HIDDEN has none.
constexpr std::array<ButtonBitmaps, 16> ButtonBitmapTable{{
    {IDC_SOLO, 300, 162},
    {IDC_CONFERENCE, 301, 148},
    {IDC_VIDEO, 302, 166},
    {IDC_VIDEO_TRACING, 303, 168},
    {IDC_PHOTO, 155, 156},
    {IDC_BACKWARD, 146, 145},
    {IDC_STOP, 164, 163},
    {IDC_PLAY, 158, 210},
    {IDC_FORWARD, 178, 179},
    {IDC_RECORD, 160, 159},
    {IDC_VOLUME_UP, 154, 153},
    {IDC_VOLUME_DOWN, 150, 149},
    {IDC_DEVICE, 141, 177},
    {IDC_SHARE, 143, 144},
    {IDC_STRIP, 139, 139},
    {IDC_MUTE, 170, 208},
}};

}  // namespace kiroda
