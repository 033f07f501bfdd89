#pragma once

#include "core/HResult.h"

#include <QString>

class QWidget;

namespace kiroda {

class IPhotoPreview {
public:
    virtual ~IPhotoPreview() = default;
    virtual HRESULT Start(QWidget* owner) = 0;
    virtual HRESULT Pause() = 0;
    virtual void Resume() = 0;
    // Harmless when empty.
    virtual void Release() = 0;
    // Saves the current picture as the JPEG fileName.
    virtual HRESULT TakePhoto(const QString& fileName) = 0;
};

}  // namespace kiroda
