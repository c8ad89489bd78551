// The captions of the message boxes a run shows. The window shows each as a
// message box; lagwell-cli folds each to one line (box_line.h).
#pragma once

#include "run/run.h"

namespace lagwell {

// The caption of a box that names none, in lagwell-cli's lines (the window
// shows its own title there).
inline constexpr const char* kApplicationCaption = "Lagwell";

// The box's caption; applicationCaption for the box that names none.
const char* BoxCaption(RunBox box, const char* applicationCaption);

}  // namespace lagwell
