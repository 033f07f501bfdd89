/*
 * Adds to IPlayer and ITracedVideo the call that starts a file in the given windows.
 */
#pragma once

#include "controller/IPlayer.h"
#include "controller/ITracedVideo.h"
#include "controller/VideoWindows.h"

#include <QString>

class QObject;

namespace kiroda {

class IVideoPlayer : public IPlayer, public ITracedVideo {
public:
    virtual HRESULT PlayFile(QObject* notify, const VideoWindows& windows, const QString& path) = 0;
};

}  // namespace kiroda
