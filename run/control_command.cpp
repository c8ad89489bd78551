/*
 * Turns one line of text into a Command, and a Command into changed impairments or a line for a
 * report. CommandOfLine strips a line to its command, Command::Parse checks it, and Run::Apply
 * then uses ChangedFrom and ReportedText. Number commands are looked up in kImpairmentRows, so a
 * row added there is parsed and listed in the error text without a change here.
 */
#include "run/control_command.h"

namespace lagwell {

namespace {

constexpr std::size_t kLongestQuote = 20;
// As ParseBoundedInt of the flags: ten digits at most, so no value
// overflows.
constexpr std::size_t kMostDigits = 10;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::string CommandNames() {
    std::string names;
    for (const ImpairmentRow& row : kImpairmentRows) names += std::string(row.name) + ", ";
    return names + "drop-slots, reset, stop";
}

// The row's value: decimal digits only, within the row's range.
std::optional<int> RowValue(const ImpairmentRow& row, std::string_view digits) {
    // The length is checked before the value, so leading zeros count: "0050" gives 50, but eleven
    // digits are refused whatever they amount to. Ten digits can reach 9999999999, too much for a
    // 32-bit int, hence the long long until the range is checked.
    if (digits.empty() || digits.size() > kMostDigits) return std::nullopt;
    long long value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (!InRange(row, value)) return std::nullopt;
    return static_cast<int>(value);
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
    // Spaces inside the value stay, so "delay 5 0" has the value "5 0", which RowValue refuses at
    // the space.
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
    if (word == "drop-slots") {
        if (value == "none") {
            // m_row and m_slots both stay empty here, which ChangedFrom reads as clearing the
            // chosen slots.
            command.m_text = "drop-slots none";
            return command;
        }
        std::string why;
        command.m_slots = DropSlots::Parse(value, why);
        // A list that parses but holds no slot is refused too, which leaves "none" as the one way
        // to clear the slots.
        if (command.m_slots && command.m_slots->Count() == 0) why = "no slot is given";
        if (!command.m_slots || !why.empty()) {
            error = "drop-slots needs slots 0..999 and ranges a-b, like 0,5-9,500, or none: " + why;
            return std::nullopt;
        }
        command.m_text = "drop-slots " + command.m_slots->Text();
        return command;
    }

    for (const ImpairmentRow& row : kImpairmentRows) {
        if (word != row.name) continue;
        const std::optional<int> number = RowValue(row, value);
        if (!number) {
            error = std::string(row.name) + " needs " + row.unit + ", " + std::to_string(row.leastOn) + ".." +
                    std::to_string(row.high);
            if (!value.empty()) error += ", not " + QuotedInError(value);
            return std::nullopt;
        }
        // This points into the table itself, so the loop must go by reference: the address of a
        // copy would dangle.
        command.m_row = &row;
        command.m_value = *number;
        // The text is made from the number, not the input, so "delay 0050" is told as "delay 50".
        command.m_text = std::string(row.name) + " " + std::to_string(*number);
        return command;
    }

    error =
        word.empty() ? "no command" : "unknown command " + QuotedInError(word) + "; the commands are " + CommandNames();
    return std::nullopt;
}

Impairments Command::ChangedFrom(Impairments inForce) const {
    if (m_kind != CommandKind::kImpairments) return inForce;
    if (m_row == nullptr) {
        inForce.dropSlots = m_slots;
        return inForce;
    }
    inForce.*m_row->field = m_value;
    if (m_row->field == &Impairments::drop) inForce.dropSlots.reset();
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
