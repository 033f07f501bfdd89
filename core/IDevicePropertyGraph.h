#pragma once

#include "core/HResult.h"

class QWidget;

namespace kiroda {

// The webcam's and the microphone's own settings, each shown in a modal sheet.
class IDevicePropertyGraph {
public:
    virtual ~IDevicePropertyGraph() = default;
    // S_FALSE when there is no such device (the user has been told).
    virtual HRESULT ShowWebcamProperties(QWidget* owner) = 0;
    virtual HRESULT ShowMicrophoneProperties(QWidget* owner) = 0;
    // Lets go of the devices; the next command looks for them again.
    virtual void Release() = 0;
};

}  // namespace kiroda
