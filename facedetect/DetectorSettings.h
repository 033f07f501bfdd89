#pragma once

namespace kiroda::facedetect {

// Detector settings, chosen by measurement on 282 frames of 320 x 240 holding 320 faces:
// the astronaut photo at face widths 40-120 px, mirrored, darkened and brightened,
// one or two per frame; 150 frames of 100 different faces from the LFW sample
// (55-100 px, upscaled from 25 px, so blurred); 36 frames without a face (photos,
// textures, text, and the cameraman, whose face is turned away from us).
// Median ms per frame on one thread, on frames of the astronaut's natural scene:
//
//   cascade and scale, neighbours, min size     faces found  false faces  ms
//   haar frontalface_alt2     1.3, 3, 40 (ours)    96.3 %         0       11-12
//   haar frontalface_alt2     1.2, 3, 40           98.4 %         1       13-17
//   haar frontalface_alt2     1.1, 3, 30           99.1 %         1       27
//   haar frontalface_alt      1.2, 3, 40           97.8 %         1       18
//   haar frontalface_default  1.2, 3, 40           95.6 %         4       13
//   lbp  frontalface          1.15, 3, 40          96.3 %         1        8
//   lbp  frontalface_improved 1.2, 3, 40           60.0 %        12       10
//   alt2 1.2 after histogram equalisation          72.2 %         0       18
//
// A false face costs the tracer most: two of them split the view, while a missed face
// only delays a zoom that needs nine answers anyway. alt2 at 1.3 is the one setting
// without false faces that scans a frame in the tracer's budget (four frames a second
// at 5 % of a core); 1.2 finds 2 % more faces for half again the time. The frame is
// scanned on the calling thread only: more threads would only add CPU time.
inline constexpr const char* CascadeFile = KIRODA_FACE_CASCADE;
inline constexpr double ScaleFactor = 1.3;
inline constexpr int MinNeighbours = 3;
inline constexpr int MinFaceSize = 40;

}  // namespace kiroda::facedetect
