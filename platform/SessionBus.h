#pragma once

namespace kiroda {

// On a desktop without a session bus (no address given, no bus in the runtime folder),
// sees to it that nothing in the process starts one: libdbus and GIO would otherwise
// run "dbus-launch --autolaunch" at the first look at the session bus (Qt's
// accessibility bridge takes one while the window is made), some 30 ms of start-up and
// a bus daemon left running after the program. The address given instead is the
// runtime folder's bus, so a bus that comes up there later is still found. Called
// before any thread is started: it changes the process's environment.
void KeepAbsentSessionBusAbsent();

}  // namespace kiroda
