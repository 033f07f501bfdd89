#pragma once

#include "media/GstRef.h"

#include <string>

namespace kiroda {

// The sound server's name of the microphone array (the first source IsMicArray accepts),
// empty when there is none.
std::string FindMicArraySource();

// The array's processing filter: the array's source followed by noise suppression and
// automatic gain control. A source bin whose one output carries the cleaned sound; the
// pulsesrc inside is named "source".
ElementRef MakeArrayFilter(const std::string& sourceName);

}  // namespace kiroda
