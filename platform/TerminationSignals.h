#pragma once

#include <QObject>

class QSocketNotifier;

namespace kiroda {

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the UI thread (self-pipe), so
// a logout or Ctrl+C closes the program the way its close box does.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void Requested(int signalNumber);

private:
    void Drain();
    QSocketNotifier* notifier = nullptr;
};

}  // namespace kiroda
