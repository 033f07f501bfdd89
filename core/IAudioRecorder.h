#pragma once

#include "core/HResult.h"

#include <QString>

namespace kiroda {

class IAudioRecorder {
public:
    virtual ~IAudioRecorder() = default;
    // Records to fileName.
    virtual HRESULT Start(const QString& fileName, bool useMicArray) = 0;
    // Closes the file; harmless when nothing runs.
    virtual void Stop() = 0;
};

}  // namespace kiroda
