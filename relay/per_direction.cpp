#include "relay/per_direction.h"

namespace lagwell {

std::optional<DirectionTexts> SplitPerDirection(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) {
        if (text.empty()) return std::nullopt;
        return DirectionTexts{text, text};
    }
    const DirectionTexts halves{text.substr(0, slash), text.substr(slash + 1)};
    if (halves.l2r.empty() || halves.r2l.empty() || halves.r2l.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    return halves;
}

std::string PerDirectionText(const std::string& l2r, const std::string& r2l) {
    return l2r == r2l ? l2r : l2r + "/" + r2l;
}

}  // namespace lagwell
