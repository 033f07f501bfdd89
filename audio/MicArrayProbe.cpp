#include "audio/MicArrayProbe.h"

#include "platform/DebugOutput.h"
#include "platform/KnownFolders.h"

namespace kiroda {
namespace {

using GetMicArrayStatusFn = int (*)();

// dlsym gives no error number; the trace shows the code of a missing export
// (ERROR_PROC_NOT_FOUND).
constexpr int ProcNotFound = 127;

}  // namespace

MicArrayProbe::MicArrayProbe(QString folder) : folder(std::move(folder)) {}

bool MicArrayProbe::ProbeMicArray(bool& present) {
    const QString dir = folder.isEmpty() ? ProgramFolder() : folder;
    if (!library.Load(dir + QLatin1String(LibraryName))) {
        OutputDebugString(QStringLiteral("[MyTestDlg] LoadLibrary fail!."));
        return false;
    }
    const auto status = library.Entry<GetMicArrayStatusFn>("GetMicArrayStatus");
    if (!status) {
        OutputDebugString(QStringLiteral("[MyTestDlg] GetProcAddress fail!. %1").arg(ProcNotFound));
        return false;
    }
    // Only the low byte tells.
    present = (status() & 0xff) != 0;
    return true;
}

}  // namespace kiroda
