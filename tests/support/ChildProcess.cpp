#include "tests/support/ChildProcess.h"

#include <sys/prctl.h>

#include <csignal>

namespace kiroda::test {

void DieWithParent(QProcess& process) {
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

}  // namespace kiroda::test
