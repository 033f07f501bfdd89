#pragma once

#include "media/HResult.h"

#include <QString>

namespace kiroda {

class IAudioRecorder {
public:
    virtual ~IAudioRecorder() = default;
    virtual HRESULT Start(const QString& folder, bool useMicArray) = 0;
    // Closes the file; harmless when nothing runs.
    virtual void Stop() = 0;
};

}  // namespace kiroda
