#include "run/control_command.h"

#include "relay/per_direction.h"
#include "relay/text_rows.h"
#include "relay/whole_number.h"
#include "sys/text_cut.h"

namespace lagwell {

namespace {

constexpr std::size_t kLongestQuote = 20;

// Spaces, tabs, and the "\r" of a line ended by "\r\n".
std::string_view Trimmed(std::string_view text) { return TrimmedOf(text, " \t\r"); }

std::string CommandNames() {
    std::string names;
    for (const ImpairmentRow& row : kImpairmentRows) names += std::string(row.name) + ", ";
    for (const TextRow& row : kTextRows) names += std::string(row.name) + ", ";
    return names + "drop-slots, outage, reset, stop";
}

// One direction's chosen slots: a list, or "none" for the drop count's
// bursts. False with why set when the text is neither.
bool ParseSlotsOrNone(std::string_view text, std::optional<DropSlots>& slots, std::string& why) {
    if (text == "none") {
        slots.reset();
        return true;
    }
    why.clear();
    slots = DropSlots::Parse(text, why);
    if (slots && slots->Count() == 0) why = "no slot is given";
    return slots && why.empty();
}

}  // namespace

std::string QuotedInError(std::string_view text) {
    std::string quoted = "\"";
    for (std::size_t i = 0; i < text.size() && i < kLongestQuote; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        quoted += c >= 0x20 && c < 0x7F ? text[i] : '?';
    }
    if (text.size() > kLongestQuote) quoted += "...";
    return quoted + "\"";
}

// Without a '#', find gives npos and substr keeps the whole line. "delay 50 # slow" becomes "delay
// 50".
std::string_view CommandOfLine(std::string_view line) { return Trimmed(line.substr(0, line.find('#'))); }

std::optional<Command> Command::Parse(std::string_view text, std::string& error) {
    text = Trimmed(text);
    const std::size_t space = text.find_first_of(" \t");
    const std::string_view word = text.substr(0, space);
    const std::string_view value = space == std::string_view::npos ? std::string_view() : Trimmed(text.substr(space));
    Command command;

    if (word == "reset" || word == "stop") {
        if (!value.empty()) {
            error = std::string(word) + " takes no value, not " + QuotedInError(value);
            return std::nullopt;
        }
        command.m_kind = word == "reset" ? CommandKind::kReset : CommandKind::kStop;
        command.m_text = word;
        return command;
    }

    command.m_kind = CommandKind::kImpairments;
    const std::optional<DirectionTexts> halves = SplitPerDirection(value);
    if (word == "drop-slots") {
        std::string why = value.empty() ? "no slot is given" : "a direction is empty";
        std::array<std::string, 2> texts;
        bool good = halves.has_value();
        for (std::size_t i = 0; good && i < kDirections.size(); ++i) {
            good = ParseSlotsOrNone(Trimmed(halves->Of(kDirections[i])), command.m_slots[i], why);
            texts[i] = command.m_slots[i] ? command.m_slots[i]->Text() : "none";
        }
        if (!good) {
            error = "drop-slots needs slots 0..999 and ranges a-b, like 0,5-9,500, or none: " + why;
            return std::nullopt;
        }
        command.m_text = "drop-slots " + PerDirectionText(texts[0], texts[1]);
        return command;
    }

    for (const ImpairmentRow& row : kImpairmentRows) {
        if (word != row.name) continue;
        std::optional<int> numbers[2];
        if (halves) {
            numbers[0] = ParseRowValue(row, Trimmed(halves->l2r));
            numbers[1] = ParseRowValue(row, Trimmed(halves->r2l));
        }
        if (!numbers[0] || !numbers[1]) {
            error = std::string(row.name) + " needs " + row.unit + ", " + RowRangeText(row);
            if (!value.empty()) error += ", not " + QuotedInError(value);
            return std::nullopt;
        }
        command.m_row = &row;
        command.m_values = {*numbers[0], *numbers[1]};
        command.m_text = std::string(row.name) + " " +
                         PerDirectionText(RowValueText(row, *numbers[0]), RowValueText(row, *numbers[1]));
        return command;
    }
    for (const TextRow& row : kTextRows) {
        if (word != row.name) continue;
        LinkValues parsed[2];
        const bool good =
            halves && row.parse(Trimmed(halves->l2r), parsed[0]) && row.parse(Trimmed(halves->r2l), parsed[1]);
        if (!good) {
            error = std::string(row.name) + " needs " + row.expects;
            if (!value.empty()) error += ", not " + QuotedInError(value);
            return std::nullopt;
        }
        command.m_textRow = &row;
        command.m_texts = {row.text(parsed[0]), row.text(parsed[1])};
        command.m_text = std::string(row.name) + " " + PerDirectionText(command.m_texts[0], command.m_texts[1]);
        return command;
    }
    if (word == "outage") {
        std::optional<int> ms[2];
        if (halves) {
            ms[0] = ParseBoundedInt(Trimmed(halves->l2r), 0, kLongestOutageMs);
            ms[1] = ParseBoundedInt(Trimmed(halves->r2l), 0, kLongestOutageMs);
        }
        if (!ms[0] || !ms[1]) {
            error = "outage needs a whole number of milliseconds, 0.." + std::to_string(kLongestOutageMs);
            if (!value.empty()) error += ", not " + QuotedInError(value);
            return std::nullopt;
        }
        command.m_outage = true;
        command.m_values = {*ms[0], *ms[1]};
        command.m_text = "outage " + PerDirectionText(std::to_string(*ms[0]), std::to_string(*ms[1]));
        return command;
    }

    error =
        word.empty() ? "no command" : "unknown command " + QuotedInError(word) + "; the commands are " + CommandNames();
    return std::nullopt;
}

Impairments Command::ChangedFrom(Impairments inForce) const {
    if (m_kind != CommandKind::kImpairments) return inForce;
    for (std::size_t i = 0; i < kDirections.size(); ++i) {
        LinkValues& values = inForce.Of(kDirections[i]);
        if (m_outage) {
            values.outage.ms = m_values[i];
            ++values.outage.serial;
        } else if (m_textRow != nullptr) {
            m_textRow->parse(m_texts[i], values);
            if (m_textRow == &kTextRows[kLossGemodelRow] && values.lossGemodel) values.lossPct = 0;
        } else if (m_row == nullptr) {
            values.dropSlots = m_slots[i];
        } else {
            values.*m_row->field = m_values[i];
            if (m_row->field == &LinkValues::drop) values.dropSlots.reset();
            if (m_row->field == &LinkValues::lossPct) values.lossGemodel.reset();
        }
    }
    return inForce;
}

std::string ReportedText(const Command& command) {
    const std::string& text = command.Text();
    if (text.size() <= kLongestReportedCommand) return text;
    // Only a slot list is this long, and it has a comma well before the cut.
    const std::size_t comma = text.rfind(',', kLongestReportedCommand - 4);
    // The comma is at index 196 at the latest, so at most 197 bytes are kept, and the three dots
    // bring the text to 200, the limit.
    return text.substr(0, comma + 1) + "...";
}

}  // namespace lagwell
