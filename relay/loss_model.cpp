#include "relay/loss_model.h"

#include <array>
#include <vector>

#include "relay/whole_number.h"

namespace lagwell {

std::optional<GilbertElliott> GilbertElliott::Parse(std::string_view text) {
    std::vector<int> shares;
    for (;;) {
        const std::size_t comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
        const std::optional<int> share = ParseDecimal(item, 3, 0, 100000);
        if (!share || shares.size() == 4) return std::nullopt;
        shares.push_back(*share);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    if (shares.size() < 2) return std::nullopt;
    GilbertElliott model;
    model.goodToBad = shares[0];
    model.badToGood = shares[1];
    if (shares.size() > 2) model.lossInBad = shares[2];
    if (shares.size() > 3) model.lossInGood = shares[3];
    return model;
}

std::string GilbertElliott::Text() const {
    const GilbertElliott defaults;
    std::string text = DecimalText(goodToBad, 3) + "," + DecimalText(badToGood, 3);
    if (lossInBad != defaults.lossInBad || lossInGood != defaults.lossInGood) text += "," + DecimalText(lossInBad, 3);
    if (lossInGood != defaults.lossInGood) text += "," + DecimalText(lossInGood, 3);
    return text;
}

namespace {

constexpr std::array<const char*, 4> kDistributionNames{"uniform", "normal", "pareto", "paretonormal"};

}  // namespace

std::optional<JitterDistribution> ParseJitterDistribution(std::string_view text) {
    for (std::size_t i = 0; i < kDistributionNames.size(); ++i) {
        if (text == kDistributionNames[i]) return static_cast<JitterDistribution>(i);
    }
    return std::nullopt;
}

const char* JitterDistributionName(JitterDistribution distribution) {
    return kDistributionNames[static_cast<std::size_t>(distribution)];
}

}  // namespace lagwell
