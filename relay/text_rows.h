// The knobs whose value is a word or a tuple rather than one number: the
// bursty loss model and the delay's distribution. Like the numbers' rows
// (kImpairmentRows) each row gives the knob its name, flag, settings key
// and help, and the store, the flags, the commands, --list and the reports
// all read these rows; the value is read and written as text, with `off`
// the text of the default (stored only when the value is not at it).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "relay/impairments.h"

namespace lagwell {

struct TextRow {
    const char* name;       // in reports, texts and control commands
    const char* flag;       // lagwell-cli's flag, without the dashes
    const char* valueName;  // the flag's value in the help
    const char* key;        // the settings key of the way out
    const char* off;        // the text of the default value
    const char* expects;    // for the errors: what the value must be
    const char* help;       // the help's text after the flag, its lines ending in "\n"
    // Sets the knob in values from text; false, values untouched, when the
    // text is no value of the knob.
    bool (*parse)(std::string_view text, LinkValues& values);
    // The canonical text of the knob's value; `off` at the default.
    std::string (*text)(const LinkValues& values);
};

namespace text_rows {

inline bool ParseGemodel(std::string_view text, LinkValues& values) {
    if (text == "none") {
        values.lossGemodel.reset();
        return true;
    }
    const std::optional<GilbertElliott> model = GilbertElliott::Parse(text);
    if (!model) return false;
    values.lossGemodel = model;
    return true;
}
inline std::string GemodelText(const LinkValues& values) {
    return values.lossGemodel ? values.lossGemodel->Text() : "none";
}
inline bool ParseDistribution(std::string_view text, LinkValues& values) {
    const std::optional<JitterDistribution> distribution = ParseJitterDistribution(text);
    if (distribution) values.jitterDist = *distribution;
    return distribution.has_value();
}
inline std::string DistributionText(const LinkValues& values) { return JitterDistributionName(values.jitterDist); }

}  // namespace text_rows

inline constexpr std::array<TextRow, 2> kTextRows{{
    {"loss-gemodel", "loss-gemodel", "P,R[,1-H[,1-K]]", "LossGemodel", "none",
     "P,R[,1-H[,1-K]], percentages 0..100 with up to three decimals, or none",
     "bursty loss, the Gilbert-Elliott model: P good to\n"
     "bad, R bad to good, 1-H loss when bad (default\n"
     "100), 1-K loss when good (default 0), all in %;\n"
     "none (the default): off; not with --loss\n",
     text_rows::ParseGemodel, text_rows::GemodelText},
    {"jitter-dist", "jitter-dist", "NAME", "JitterDist", "uniform", "uniform, normal, pareto or paretonormal",
     "the jitter's distribution: uniform (the default),\n"
     "normal, pareto or paretonormal, the jitter its\n"
     "spread; no hold below the delay, order kept\n",
     text_rows::ParseDistribution, text_rows::DistributionText},
}};

// The bursty loss model's row, which --loss and the loss command end.
inline constexpr std::size_t kLossGemodelRow = 0;
static_assert(kTextRows[kLossGemodelRow].parse == text_rows::ParseGemodel);

// Whether the row's value differs from its default in values.
inline bool TextRowSet(const TextRow& row, const LinkValues& values) { return row.text(values) != row.off; }

}  // namespace lagwell
