/*
 * What the dialog uses to run, pause and release the live picture of Photo mode and take photos.
 */
#pragma once

#include "media/HResult.h"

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
    virtual HRESULT TakePhoto(const QString& folder) = 0;
};

}  // namespace kiroda
