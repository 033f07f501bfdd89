#pragma once

namespace kiroda {

// The microphone-array helper library, probed once at start-up.
class IMicArrayProbe {
public:
    virtual ~IMicArrayProbe() = default;
    // False when the library or its export is missing; present tells whether the array is there.
    virtual bool ProbeMicArray(bool& present) = 0;
    // Unloads the library when the probe loaded it.
    virtual void Unload() = 0;
};

}  // namespace kiroda
