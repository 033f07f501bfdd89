/*
 * Implementations of the recorder, player, preview and probe interfaces that hold no state, so
 * their calls can come in any order and any number of times. Each method with an HRESULT returns
 * E_FAIL, each bool returns false, each renderer is null and the void ones are empty. Output
 * parameters stay as the caller set them, except in the probe, so a caller must test the result
 * before it reads one.
 */
#pragma once

// Stand-ins for the objects that are not built yet, behind the same interfaces. Each
// does nothing and reports that nothing is there.
#include "controller/IAudioPlayer.h"
#include "controller/IAudioRecorder.h"
#include "controller/IMicArrayProbe.h"
#include "controller/IPhotoPreview.h"
#include "controller/IVideoPlayer.h"
#include "controller/IVideoRecorder.h"

namespace kiroda {

// Start fails without looking at the path, so no file comes into being and Stop has none to
// finish.
class NullAudioRecorder : public IAudioRecorder {
public:
    HRESULT Start(const QString&, bool) override { return E_FAIL; }
    void Stop() override {}
};

// Looks like a player with nothing loaded, also right after PlayFile: HasGraph and Paused both
// stay false.
class NullAudioPlayer : public IAudioPlayer {
public:
    HRESULT PlayFile(const QString&, QObject*) override { return E_FAIL; }
    void ReleaseGraph() override {}
    HRESULT Pause() override { return E_FAIL; }
    HRESULT Run() override { return E_FAIL; }
    bool GetPositionSeconds(double&) override { return false; }
    bool GetDurationSeconds(double&) override { return false; }
    bool SeekToSeconds(double) override { return false; }
    bool HandleGraphEvents() override { return false; }
    bool HasGraph() const override { return false; }
    bool Paused() const override { return false; }
};

class NullVideoPlayer : public IVideoPlayer {
public:
    HRESULT PlayFile(QObject*, const VideoWindows&, const QString&) override { return E_FAIL; }
    void ReleaseGraph() override {}
    HRESULT Pause() override { return E_FAIL; }
    HRESULT Run() override { return E_FAIL; }
    bool GetPositionSeconds(double&) override { return false; }
    bool GetDurationSeconds(double&) override { return false; }
    bool SeekToSeconds(double) override { return false; }
    bool HandleGraphEvents() override { return false; }
    bool HasGraph() const override { return false; }
    bool Paused() const override { return false; }
    // The size is left unwritten, so a caller must not allocate a buffer from it after false.
    bool GetImageSize(int32_t&) override { return false; }
    bool GetImage(uint8_t*) override { return false; }
    bool GetBitmapInfoHeader(BITMAPINFOHEADER&) override { return false; }
    // Null for either kind of view asked for; the caller has to test it before drawing.
    IVideoRenderer* Renderer(View) override { return nullptr; }
};

class NullVideoRecorder : public IVideoRecorder {
public:
    HRESULT StartPreview(const VideoWindows&, bool) override { return E_FAIL; }
    HRESULT StartRecording(const QString&, const VideoWindows&) override { return E_FAIL; }
    void ReleaseGraph() override {}
    bool GetImageSize(int32_t&) override { return false; }
    bool GetImage(uint8_t*) override { return false; }
    bool GetBitmapInfoHeader(BITMAPINFOHEADER&) override { return false; }
    IVideoRenderer* Renderer(View) override { return nullptr; }
};

class NullPhotoPreview : public IPhotoPreview {
public:
    HRESULT Start(QWidget*) override { return E_FAIL; }
    HRESULT Pause() override { return E_FAIL; }
    void Resume() override {}
    void Release() override {}
    HRESULT TakePhoto(const QString&) override { return E_FAIL; }
};

class NullMicArrayProbe : public IMicArrayProbe {
public:
    bool ProbeMicArray(bool& present) override {
        // Written although the result is false too, so a caller that looks only at the flag still
        // reads a defined value.
        present = false;
        return false;
    }
    void Unload() override {}
};

}  // namespace kiroda
