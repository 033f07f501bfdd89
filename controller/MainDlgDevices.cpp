// The device property sheets of the "A" menu.
#include "controller/MainDlg.h"
#include "platform/DebugOutput.h"

namespace kiroda {

void MainDlg::OnWebcamProperty() { OutputDebugString(QStringLiteral("Webcam property sheet not built")); }

void MainDlg::OnMicrophoneProperty() { OutputDebugString(QStringLiteral("Microphone property sheet not built")); }

}  // namespace kiroda
