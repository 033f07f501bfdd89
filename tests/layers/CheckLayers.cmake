# The folders from the bottom up; a folder includes only from its own level and below.
#   0 what every layer shares, the system and the two run-time libraries
#   1 the media utilities
#   2 the picture code capture and playback share
#   3 the media objects, face tracing, volume, sharing and the skinned controls
#   4 the recording list, which the media objects do not know
#   5 the controller
#   6 the program
set(levels
  "core platform facedetect micarray"
  "media"
  "video"
  "audio capture playback tracing mixer sharing skin"
  "library"
  "controller"
  "app")

set(level 0)
foreach(folders ${levels})
  separate_arguments(folders)
  foreach(folder ${folders})
    set(level_of_${folder} ${level})
  endforeach()
  math(EXPR level "${level} + 1")
endforeach()

set(faults "")
foreach(folders ${levels})
  separate_arguments(folders)
  foreach(folder ${folders})
    file(GLOB_RECURSE sources ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
    foreach(source ${sources})
      file(STRINGS ${source} includes REGEX "^#include \"[a-z]+/")
      foreach(line ${includes})
        string(REGEX REPLACE "^#include \"([a-z]+)/.*" "\\1" target "${line}")
        if(NOT DEFINED level_of_${target})
          continue()
        endif()
        if(level_of_${target} GREATER level_of_${folder})
          file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
          string(APPEND faults "  ${name}: ${line}\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Headers included from a folder above:\n${faults}")
endif()
