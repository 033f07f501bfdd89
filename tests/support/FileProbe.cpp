/*
 * Turns what ffprobe and ffmpeg write into structs and samples a test can compare. Probe runs
 * three passes over one file, in an order that matters: the header pass makes the list of streams,
 * the packet pass finds its stream in that list by index, and the decode pass adds only error
 * text. If a pass before the last gives up, the FileInfo filled so far goes back. DecodeSound
 * stands apart and runs ffmpeg once.
 */
#include "tests/support/FileProbe.h"

#include "tests/support/ChildProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstring>

namespace kiroda::test {

StreamInfo FileInfo::First(const QString& type) const {
    for (const StreamInfo& stream : streams)
        if (stream.type == type) return stream;
    return {};
}

FileInfo Probe(const QString& path) {
    FileInfo info;
    const RunResult probe =
        Run(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
             QStringLiteral("stream=codec_type,codec_name,start_time,duration,width,height,channels,sample_rate"
                            ":format=duration"),
             QStringLiteral("-of"), QStringLiteral("json"), path},
            30000);
    if (probe.exitCode != 0) return info;
    const QJsonObject json = QJsonDocument::fromJson(probe.out).object();
    info.probed = true;
    info.duration =
        json[QStringLiteral("format")][QStringLiteral("duration")].toString(QStringLiteral("-1")).toDouble();
    for (const QJsonValue stream : json[QStringLiteral("streams")].toArray()) {
        StreamInfo s;
        s.type = stream[QStringLiteral("codec_type")].toString();
        s.codec = stream[QStringLiteral("codec_name")].toString();
        s.start = stream[QStringLiteral("start_time")].toString(QStringLiteral("-1")).toDouble();
        s.duration = stream[QStringLiteral("duration")].toString(QStringLiteral("-1")).toDouble();
        s.width = stream[QStringLiteral("width")].toInt();
        s.height = stream[QStringLiteral("height")].toInt();
        s.channels = stream[QStringLiteral("channels")].toInt();
        s.rate = stream[QStringLiteral("sample_rate")].toString().toInt();
        info.streams.push_back(s);
    }
    const RunResult packets = Run(QStringLiteral("ffprobe"),
                                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                   QStringLiteral("packet=stream_index,pts_time,duration_time"), QStringLiteral("-of"),
                                   QStringLiteral("csv=p=0"), path},
                                  30000);
    // Only a run without an exit code ends here; after an ordinary error code the packets already
    // listed still count.
    if (packets.exitCode < 0) return info;
    for (const QByteArray& line : packets.out.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        const size_t index = fields.value(0).toUInt();
        // The empty piece after the last newline would read as index 0; the size check keeps it
        // from the first stream.
        if (fields.size() < 3 || index >= info.streams.size()) continue;
        StreamInfo& stream = info.streams[index];
        const double start = fields[1].toDouble();
        // The first packet has no gap before it, as end is still -1. Packets at 0.00 and 0.05,
        // each 0.02 long, give a gap of 0.03; an overlap is negative and max drops it.
        if (stream.packets++ > 0) stream.longestGap = std::max(stream.longestGap, start - stream.end);
        stream.end = std::max(stream.end, start + fields[2].toDouble());
    }
    const RunResult decode = Run(QStringLiteral("ffmpeg"),
                                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                  QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
                                 60000);
    // A run killed for time may print nothing, so the prefix keeps the failure from reading as a
    // decode without complaints.
    if (decode.exitCode != 0) info.decodeErrors = QStringLiteral("ffmpeg failed: ");
    info.decodeErrors += QString::fromUtf8(decode.err).trimmed();
    return info;
}

std::vector<int16_t> DecodeSound(const QString& path) {
    const RunResult decode =
        Run(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-map"),
             QStringLiteral("0:a:0"), QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ac"),
             QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("44100"), QStringLiteral("-")},
            60000);
    if (decode.exitCode != 0) return {};
    const QByteArray& bytes = decode.out;
    // The division drops an odd last byte: 5 bytes make 2 samples.
    std::vector<int16_t> samples(size_t(bytes.size()) / sizeof(int16_t));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(int16_t));
    return samples;
}

}  // namespace kiroda::test
