#pragma once

namespace kiroda {

// Numeric ids of the main window's controls; each control carries its id in the
// "controlId" property so tests and tools can find it.
enum ControlId : int {
    IDOK = 1,
    IDR_MAINFRAME = 128,  // the program's icon
    IDC_CONFERENCE = 1001,
    IDC_PHOTO = 1004,
    IDC_VIDEO = 1002,
    IDC_VIDEO_TRACING = 1003,
    IDC_STOP = 1006,
    IDC_POSITION = 1011,
    IDC_BACKWARD = 1012,
    IDC_FORWARD = 1013,
    IDC_PLAY = 1014,
    IDC_SHARE = 1015,
    IDC_RECORD = 1016,
    IDC_SOLO = 1017,
    IDC_DEVICE = 1018,
    IDC_VOLUME_UP = 1019,
    IDC_VOLUME_DOWN = 1020,
    IDC_VOLUME = 1021,
    IDC_WHOLE = 1022,
    IDC_LEFT = 1023,
    IDC_RIGHT = 1024,
    IDC_STRIP = 1030,
    IDC_HIDDEN = 1032,
    IDC_MUTE = 1033,
    IDC_PICTURE_FRAME = 1034,
    IDC_LIST = 1035,
    IDC_LABEL_CONFERENCE = 1037,
    IDC_LABEL_SOLO = 1038,
    IDC_LABEL_VIDEO_TRACING = 1039,
    IDC_LABEL_VIDEO = 1041,
    IDC_LABEL_PHOTO = 1042,
    IDC_LOGO = 1043,
};

constexpr const char* ControlIdProperty = "controlId";

}  // namespace kiroda
