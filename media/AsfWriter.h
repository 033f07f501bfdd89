#pragma once

#include "core/HResult.h"
#include "media/AsfFile.h"
#include "media/ClockFollower.h"
#include "media/GstRef.h"
#include "media/HeldFile.h"

#include <QString>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <memory>
#include <mutex>

class QObject;
class QWidget;

namespace kiroda {

// The file writer of a recording graph ("ASF Writer"): WMA v2 sound (64 kbit/s stereo)
// as the file's first stream and, for a video recording, WMV 8 video (about 700 kbit/s)
// as its second, in an ASF file. Its input pads are "audio" and "video", in that order.
// The muxer writes the header's counts and index only at end of stream, so a recording
// is closed by Finish before its graph goes to NULL, and mended after. The sound is
// held to the pipeline's clock, which the picture follows too, so a file holds as much
// sound as the recording ran, whatever pace the sound device keeps.
class AsfWriter {
public:
    enum class Streams { Sound, SoundAndPicture };
    static constexpr int SoundRate = 44100;

    // Adds the writer to graph and makes its file; E_FAIL when the file cannot be made.
    static HRESULT Add(GstElement* graph, const QString& fileName, Streams streams, std::unique_ptr<AsfWriter>& writer);
    ~AsfWriter();
    AsfWriter(const AsfWriter&) = delete;
    AsfWriter& operator=(const AsfWriter&) = delete;

    GstElement* Element() const { return bin.get(); }
    const QString& FileName() const { return fileName; }

    // Every stream is expected to have its first output encoded within bound from now,
    // once the graph has been set running. Nothing waits for it then: the recording
    // starts on the streaming threads while the window goes on.
    void ExpectStart(std::chrono::milliseconds bound);
    // True once every stream has had its first output encoded: until then the muxer has
    // nothing to write, and a recording ended sooner would leave an empty file.
    bool Started();
    // Waits for that until the bound ExpectStart gave, so that a recording stopped at
    // once still holds every stream; false when it passed without.
    bool AwaitStart();

    // Ends every stream at the writer's inputs, so a source that died does not hold
    // the file open, and waits up to bound for the muxer to write its header and
    // index. False when the bound passed; the caller still closes the file.
    bool Finish(std::chrono::milliseconds bound);

    // Once the file is closed, makes it readable by every player: asfmux gives the last,
    // short packet its payload length besides padding it to full size, which other
    // players reject; and a file it could not finish has no counts and no length. A
    // file with nothing to play is removed. A file whose folder was deleted or moved
    // meanwhile is first saved again at its name (FileName then says where).
    AsfFile::Mended MendFile();
    // After MendFile: when the file had to be saved again, posts a RecordingNoticeEvent
    // saying where to target, or without one tells the user.
    void ReportSavedAgain(QObject* target, QWidget* parent) const;

private:
    // Starts an encoder's output at 0. The video encoder stamps its output 1000 hours
    // late, which other players read as the length; a sound server may deliver the
    // first sound late, which would leave the file's start without it.
    struct Restamp {
        AsfWriter* writer = nullptr;
        GstElement* queue = nullptr;  // where the stream's times are final; owned by bin
        GstClockTimeDiff offset = 0;  // the encoder's output thread only
        bool haveOffset = false;
        bool arrived = false;  // under the writer's mutex
        gsize frameBytes = 0;  // of sound; 0 for pictures
    };

    AsfWriter();
    friend class EncoderPreload;
    static constexpr const char* SoundEncoder = "avenc_wmav2";
    static constexpr const char* PictureEncoder = "avenc_wmv2";
    HRESULT AddStream(const char* pad, std::initializer_list<GstElement*> chain, Restamp& restamp, const char* muxPad);
    void StartStreamsTogether();
    static GstPadProbeReturn OnInput(GstPad* pad, GstPadProbeInfo* info, gpointer restamp);
    static GstPadProbeReturn OnEncoderOutput(GstPad* pad, GstPadProbeInfo* info, gpointer restamp);
    static GstPadProbeReturn OnFileEnd(GstPad* pad, GstPadProbeInfo* info, gpointer self);

    ElementRef bin;
    GstElement* mux = nullptr;  // owned by bin
    ClockFollower follower;     // of the sound
    HeldFile held;
    bool savedAgain = false;
    Restamp audioStamp;
    Restamp videoStamp;
    QString fileName;
    bool finishing = false;

    std::mutex mutex;
    std::condition_variable changed;
    int streamCount = 0;
    int streamsStarted = 0;
    GstClockTime start = GST_CLOCK_TIME_NONE;     // the time both streams start at
    GstClockTime soundEnd = GST_CLOCK_TIME_NONE;  // of the sound written so far
    GstClockTime end = GST_CLOCK_TIME_NONE;       // the time both streams end at, once finishing
    bool fileEnded = false;
    std::chrono::steady_clock::time_point startDeadline{};  // none before ExpectStart
};

// Loads the writer's encoders and muxer on the media worker, so that the first
// recording does not wait the few hundred milliseconds their plugins take to load and
// set up. The codec library opens some hundred libraries, which would hold up the
// window's first paint (the dynamic linker's lock is the whole process's), so the
// loading starts only once the window has been drawn, once for the process; a
// recording started before that runs after it on the same worker.
class EncoderPreload {
public:
    EncoderPreload();
    ~EncoderPreload();
    EncoderPreload(const EncoderPreload&) = delete;
    EncoderPreload& operator=(const EncoderPreload&) = delete;

private:
    static void Begin();

    QTimer later;
};

}  // namespace kiroda
