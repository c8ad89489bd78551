// The captions and texts of the boxes both front ends show.
#pragma once

inline constexpr const char* kStartCaption = "START";
inline constexpr const char* kCaptureCaption = "Init SRT client connection";
inline constexpr const char* kWorkerErrorCaption = "Lagwell ERROR";
inline constexpr const char* kLoopStartedText = "Local to Remote LOOP started !!!";
