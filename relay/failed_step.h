// How START and the capture end on a failed step.
#pragma once

#include <string>
#include <utility>

#include "relay/error_text.h"
#include "relay/steps.h"

namespace lagwell {

// The step's text becomes the relay's error text too, so a front end shows
// the same words whether it asks the result or the relay.
inline StepResult FailedStep(ErrorText& errorText, Step step, std::string text, int error) {
    errorText.Set(text);
    return StepResult{step, std::move(text), error};
}

}  // namespace lagwell
