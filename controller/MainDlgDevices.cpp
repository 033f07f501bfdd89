// The settings menu's two device commands.
#include "controller/MainDlg.h"

namespace kiroda {

// The results need no answer here: a missing device has been reported to the user.
void MainDlg::OnWebcamProperty() { parts.devicePropertyGraph.ShowWebcamProperties(this); }

void MainDlg::OnMicrophoneProperty() { parts.devicePropertyGraph.ShowMicrophoneProperties(this); }

}  // namespace kiroda
