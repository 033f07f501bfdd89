#pragma once

#include <QProcess>

namespace kiroda::test {

// The rig's helper programs (sound servers, buses, mocks) die with the test program even
// when it ends without cleaning up (a sanitizer's halt, a crash): one left running would
// keep ctest waiting on the output it still holds.
void DieWithParent(QProcess& process);

}  // namespace kiroda::test
