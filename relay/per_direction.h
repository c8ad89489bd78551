// The per-direction form of a value as every front end takes it: one text
// for both directions ("50"), or two separated by a slash, client to remote
// first ("80/20"). Each half is then read by the value's own rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "relay/impairments.h"

namespace lagwell {

struct DirectionTexts {
    std::string_view l2r;
    std::string_view r2l;

    std::string_view Of(Direction direction) const { return direction == Direction::kL2r ? l2r : r2l; }
};

// The halves of text; one text alone is both. None when there is more than
// one slash or a half is empty ("/5", "5/", "1/2/3").
std::optional<DirectionTexts> SplitPerDirection(std::string_view text);

// The text of two values as the per-direction form writes them: one when
// they are the same, else "l2r/r2l".
std::string PerDirectionText(const std::string& l2r, const std::string& r2l);

}  // namespace lagwell
