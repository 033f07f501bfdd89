#pragma once

#include "core/HResult.h"

#include <QString>

namespace kiroda {

class IAudioRecorder {
public:
    virtual ~IAudioRecorder() = default;
    // Records to fileName. A recorder that starts off the UI thread returns S_OK at once
    // and posts a RecordingStartedEvent with the outcome.
    virtual HRESULT Start(const QString& fileName, bool useMicArray) = 0;
    // Ends the recording and closes the file; harmless when nothing runs.
    virtual void Stop() = 0;
    // While the file of a recording that ended is still being closed, off the UI thread:
    // a RecordingClosedEvent follows. A recorder that closes it within Stop never is.
    virtual bool Closing() const { return false; }
};

}  // namespace kiroda
