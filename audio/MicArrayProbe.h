#pragma once

#include "core/IMicArrayProbe.h"
#include "platform/DynamicLibrary.h"

#include <QString>

namespace kiroda {

// Asks libMicArrayHelper.so in the program folder whether the microphone array is there.
class MicArrayProbe : public IMicArrayProbe {
public:
    // folder ends in '/'; empty: the program folder.
    explicit MicArrayProbe(QString folder = QString());

    bool ProbeMicArray(bool& present) override;
    void Unload() override { library.Unload(); }
    bool IsLoaded() const { return library.IsLoaded(); }

    static constexpr const char* LibraryName = "libMicArrayHelper.so";

private:
    QString folder;
    DynamicLibrary library;
};

}  // namespace kiroda
