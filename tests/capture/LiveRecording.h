#pragma once

// Recordings as the writer makes them, for the tests of what a killed program leaves.
#include "media/AsfWriter.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace kiroda::test {

QByteArray Contents(const QString& path);
void Write(const QString& path, const QByteArray& bytes);

// Live test sources recorded by the writer, as a recorder's graph does; ended properly
// (and mended, as a recorder does) when it goes.
class LiveRecording {
public:
    LiveRecording(const QString& path, AsfWriter::Streams streams);
    ~LiveRecording();
    // Seconds recorded so far.
    double Position() const;

private:
    void Link(const char* source, const char* pad);
    ElementRef graph;
    std::unique_ptr<AsfWriter> writer;
};

// Copies what the file holds after seconds of recording, as a kill at that moment
// leaves it; returns the seconds recorded then. The recording is then ended properly.
double RecordAndCut(const QString& path, const QString& cut, AsfWriter::Streams streams, double seconds);

}  // namespace kiroda::test
