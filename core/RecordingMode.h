/*
 * Names the recording modes and activity states and sorts modes into audio and video; Photo is
 * neither.
 */
#pragma once

#include <cstdint>

namespace kiroda {

// The values are saved as a setting and index the folder array, so they must stay fixed and run
// from 0 without gaps.
enum class RecordingMode : uint32_t { Solo = 0, Conference = 1, Video = 2, VideoTracing = 3, Photo = 4 };
constexpr int RecordingModeCount = 5;

enum class ActivityState : uint32_t { Playing = 0, Recording = 1, Ended = 2, Paused = 3, Idle = 4 };

constexpr int ModeIndex(RecordingMode mode) { return static_cast<int>(mode); }
constexpr bool IsAudioMode(RecordingMode mode) {
    return mode == RecordingMode::Solo || mode == RecordingMode::Conference;
}
constexpr bool IsVideoMode(RecordingMode mode) {
    return mode == RecordingMode::Video || mode == RecordingMode::VideoTracing;
}

}  // namespace kiroda
