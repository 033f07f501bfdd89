#pragma once

#include "controller/IFaceTracker.h"
#include "tracing/CFaceDetect.h"

namespace kiroda {

class FaceTracker : public IFaceTracker {
public:
    bool LoadDetector(const QString& programFolder) override;
    bool DetectorAvailable() const override { return detector.IsAvailable(); }
    int LiveWorker(TraceShared& shared) override;
    int PlaybackWorker(TraceShared& shared) override;

private:
    CFaceDetect detector;
};

}  // namespace kiroda
