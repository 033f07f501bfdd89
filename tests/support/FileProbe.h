#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace kiroda::test {

// A recording as two independent readers see it: ffprobe's header and packets, and
// ffmpeg decoding the whole file.
struct StreamInfo {
    QString type;  // "audio", "video"
    QString codec;
    double start = -1;
    double duration = -1;  // as the stream's header says
    double end = -1;       // where its last packet ends
    int packets = 0;
    double longestGap = 0;  // between one packet's end and the next one's start, seconds
    int width = 0;
    int height = 0;
    int channels = 0;
    int rate = 0;
};

struct FileInfo {
    bool probed = false;
    double duration = -1;
    std::vector<StreamInfo> streams;
    QString decodeErrors;  // what ffmpeg says while decoding the whole file
    // The first stream of type; an empty one when there is none.
    StreamInfo First(const QString& type) const;
};

FileInfo Probe(const QString& path);

// The file's first sound stream as ffmpeg decodes it, mono at 44.1 kHz, sample after
// sample whatever the packets' times say.
std::vector<int16_t> DecodeSound(const QString& path);

}  // namespace kiroda::test
