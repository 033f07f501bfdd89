#pragma once

#include "core/IPhotoPreview.h"
#include "video/SampleGrabber.h"
#include "video/VideoRenderer.h"

#include <QPointer>

#include <memory>

namespace kiroda {

// The Photo mode's graph: camera in its own default format → colour converter →
// grabber → renderer in the whole-picture window. Record takes a snapshot from the
// grabber and stores it as a JPEG.
class PhotoPreview : public IPhotoPreview {
public:
    PhotoPreview() = default;
    ~PhotoPreview() override;
    PhotoPreview(const PhotoPreview&) = delete;
    PhotoPreview& operator=(const PhotoPreview&) = delete;

    HRESULT Start(QWidget* owner) override;
    HRESULT Pause() override;
    void Resume() override;
    void Release() override;
    HRESULT TakePhoto(const QString& jpgName) override;

    GstElement* Graph() const { return graph.get(); }
    VideoRenderer* WholeRenderer() const { return renderer.get(); }

private:
    // In the order they are released.
    ElementRef camera;
    ElementRef captureFormat;
    std::unique_ptr<SampleGrabber> grabber;
    ElementRef colour;
    std::unique_ptr<VideoRenderer> renderer;
    ElementRef graph;
    QPointer<QWidget> owner;
};

// Writes a bottom-up BGR24 frame as a Windows .bmp file.
bool WriteBitmapFile(const QString& path, const BITMAPINFOHEADER& header, const uint8_t* pixels, int32_t size);

}  // namespace kiroda
