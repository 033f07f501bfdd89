#pragma once

#include <QRect>
#include <QSize>

#include <array>

namespace kiroda {

// The main window's fixed skin: the background's size is the client area.
constexpr QSize BackgroundSize{622, 415};
constexpr QSize PictureAreaSize{431, 251};  // sizes the picture frame and the video views

struct ControlPlacement {
    int id;
    QRect rect;
};

// Every control at its pixel position, in the order it is placed (later ones lie above
// earlier ones where they overlap). Sizes are those of the skin bitmaps.
inline const std::array<ControlPlacement, 30>& SkinLayout() {
    constexpr QSize modeButton{49, 49};
    constexpr QSize smallButton{19, 17};
    constexpr QSize menuButton{39, 39};
    constexpr QSize label{70, 50};
    constexpr int half = PictureAreaSize.width() / 2;
    static const std::array<ControlPlacement, 30> layout{{
        {1017, {{215, 10}, modeButton}},
        {1001, {{285, 10}, modeButton}},
        {1002, {{355, 10}, modeButton}},
        {1003, {{425, 10}, modeButton}},
        {1004, {{495, 10}, modeButton}},
        {1038, {{230, 60}, label}},
        {1037, {{283, 60}, label}},
        {1041, {{367, 60}, label}},
        {1039, {{417, 60}, label}},
        {1042, {{507, 60}, label}},
        {1012, {{170, 375}, smallButton}},
        {1006, {{200, 375}, smallButton}},
        {1016, {{230, 375}, smallButton}},
        {1014, {{260, 375}, smallButton}},
        {1013, {{290, 375}, smallButton}},
        {1020, {{360, 375}, smallButton}},
        {1019, {{470, 375}, smallButton}},
        {1032, {{380, 375}, QSize(94, 17)}},
        {1021, {{380, 375}, QSize(90, 20)}},
        {1033, {{335, 375}, smallButton}},
        {1030, {{160, 368}, QSize(332, 33)}},
        {1018, {{510, 365}, menuButton}},
        {1015, {{560, 365}, menuButton}},
        {1011, {{160, 340}, QSize(430, 15)}},
        {1034, {{160, 80}, PictureAreaSize}},
        {1043, {{33, 5}, QSize(98, 110)}},
        {1035, {{11, 116}, QSize(139, 279)}},
        {1022, {{160, 80}, PictureAreaSize}},
        {1024, {{160, 80}, QSize(half, PictureAreaSize.height())}},
        {1023, {{half + 160, 80}, QSize(half, PictureAreaSize.height())}},
    }};
    return layout;
}

}  // namespace kiroda
