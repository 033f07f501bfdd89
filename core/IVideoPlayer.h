#pragma once

#include "core/IPlayer.h"
#include "core/ITracedVideo.h"
#include "core/VideoWindows.h"

#include <QString>

class QObject;

namespace kiroda {

// IPlayer is a virtual base, so that one shared playback graph implements it.
class IVideoPlayer : public virtual IPlayer, public ITracedVideo {
public:
    virtual HRESULT PlayFile(QObject* notify, const VideoWindows& windows, const QString& path) = 0;
    // Returns once a released graph has let go of its file; a player that releases at
    // once has nothing to wait for.
    virtual void AwaitReleased() {}
};

}  // namespace kiroda
