#pragma once

#include "core/IPlayer.h"

#include <QString>

class QObject;

namespace kiroda {

class IAudioPlayer : public IPlayer {
public:
    // notify receives a GraphNotifyEvent whenever the graph has events.
    virtual HRESULT PlayFile(const QString& path, QObject* notify) = 0;
};

}  // namespace kiroda
