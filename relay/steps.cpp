/*
 * Joins a failed step's number and its own text into one message.
 */
#include "relay/steps.h"

#include "relay/text_format.h"

namespace lagwell {

std::string StepFailureMessage(const StepResult& result) {
    return FormatText("ERROR on step %d !!!\r\n", static_cast<int>(result.step)) + result.text;
}

}  // namespace lagwell
