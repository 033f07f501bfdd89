#pragma once

#include "core/IPlayer.h"

#include <QString>

class QObject;

namespace kiroda {

// IPlayer is a virtual base, so that one shared playback graph implements it.
class IAudioPlayer : public virtual IPlayer {
public:
    // notify receives a GraphNotifyEvent whenever the graph has events.
    virtual HRESULT PlayFile(const QString& path, QObject* notify) = 0;
};

}  // namespace kiroda
