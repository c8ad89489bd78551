#include "cli/section_list.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "cli/exit_status.h"
#include "cli/impairments_json.h"
#include "cli/terminal_text.h"
#include "relay/per_direction.h"
#include "relay/text_rows.h"
#include "run/run.h"
#include "settings/group_name.h"

namespace lagwell {

namespace {

// The columns every table has; LINK, when shown, comes after them.
constexpr size_t kColumns = 6;
// A name or address longer than this is cut: the table stays readable
// whatever the file holds, and --json has the whole text.
constexpr int kMaxTextColumns = 40;

using Row = std::vector<TerminalCell>;

TerminalCell Plain(const QString& text) { return {text, static_cast<int>(text.size())}; }

// An address that is too long loses its end, never the port (at most 21
// columns: a colon and a signed 64-bit number).
TerminalCell AddressCell(const QString& address, std::int64_t port) {
    const QString portText = QLatin1Char(':') + QString::number(port);
    TerminalCell cell = ToTerminalCell(address, kMaxTextColumns - static_cast<int>(portText.size()));
    cell.text += portText;
    cell.width += static_cast<int>(portText.size());
    return cell;
}

// A value of each direction, as the per-direction flags take it: "80/20",
// or one for both.
QString PerDirection(const Impairments& impairments, int LinkValues::*field) {
    const ImpairmentRow& row = RowOf(field);
    return QString::fromStdString(
        PerDirectionText(RowValueText(row, impairments.l2r.*field), RowValueText(row, impairments.r2l.*field)));
}

std::string SlotsText(const std::optional<DropSlots>& chosen) { return chosen ? chosen->Text() : "none"; }

// The link's values that are not at their default in some direction,
// "jitter 20, rate 1000/0, slots 0,5-9"; empty for a plain delay and drop
// count.
QString LinkText(const Impairments& impairments) {
    QStringList parts;
    for (const ImpairmentRow& row : kImpairmentRows) {
        if (row.alwaysStored) continue;
        if (impairments.l2r.*row.field == DefaultOf(row) && impairments.r2l.*row.field == DefaultOf(row)) continue;
        parts << QStringLiteral("%1 %2").arg(QLatin1String(row.name), PerDirection(impairments, row.field));
    }
    for (const TextRow& row : kTextRows) {
        if (!TextRowSet(row, impairments.l2r) && !TextRowSet(row, impairments.r2l)) continue;
        parts << QStringLiteral("%1 %2").arg(
            QLatin1String(row.name),
            QString::fromStdString(PerDirectionText(row.text(impairments.l2r), row.text(impairments.r2l))));
    }
    if (impairments.l2r.dropSlots || impairments.r2l.dropSlots) {
        parts << QStringLiteral("slots ") +
                     QString::fromStdString(
                         PerDirectionText(SlotsText(impairments.l2r.dropSlots), SlotsText(impairments.r2l.dropSlots)));
    }
    return parts.join(QStringLiteral(", "));
}

constexpr const char* kHeldMark = "*";

// Whether a held value's key is one of keys, as stored or as the way back's.
bool HeldAmong(const NamedSection& s, std::initializer_list<std::string_view> keys) {
    return std::any_of(s.held.begin(), s.held.end(), [&](const HeldValue& held) {
        return std::any_of(keys.begin(), keys.end(), [&](std::string_view key) {
            return held.key == key || held.key == std::string(key) + kBackKeySuffix;
        });
    });
}

// text, marked when a value of it is not the one stored.
QString Marked(const QString& text, bool held) { return held ? text + QLatin1String(kHeldMark) : text; }

// withLink: the LINK column is shown (some section has a link value).
Row TableRow(const NamedSection& s, bool withLink) {
    const SectionValues& v = s.settings;
    const bool delayHeld = HeldAmong(s, {"DelayMS"});
    const bool dropHeld = HeldAmong(s, {"Drop1000", "DropSlots"});
    Row row{ToTerminalCell(s.name, kMaxTextColumns),
            AddressCell(QString::fromStdString(v.localAddress), v.localPort),
            AddressCell(QString::fromStdString(v.remoteAddress), v.remotePort),
            Plain(Marked(PerDirection(v.impairments, &LinkValues::delayMs), delayHeld)),
            Plain(Marked(QString::fromStdString(PerDirectionText(std::to_string(DropsPerCycle(v.impairments.l2r)),
                                                                 std::to_string(DropsPerCycle(v.impairments.r2l)))),
                         dropHeld)),
            Plain(QString::number(s.poolPackets))};
    const bool linkHeld = HeldAmong(s, {"JitterMS", "Seed", "RateKbit", "QueueMS"});
    if (withLink) row.push_back(ToTerminalCell(Marked(LinkText(v.impairments), linkHeld), kMaxTextColumns));
    return row;
}

int CannotRead(const SectionStore& store) {
    std::fprintf(stderr, "lagwell-cli: %s\n", store.LastError().c_str());
    return kExitNoInput;
}

}  // namespace

// Text columns are left-aligned, the numbers right-aligned, by the columns
// each cell takes on the terminal; two blanks between columns; no blanks at
// the end of a line.
std::string SectionTable(const std::vector<NamedSection>& sections) {
    const bool withLink = std::any_of(sections.begin(), sections.end(), [](const NamedSection& s) {
        return !LinkText(s.settings.impairments).isEmpty();
    });
    std::vector<Row> rows{{Plain(QStringLiteral("SECTION")), Plain(QStringLiteral("LOCAL")),
                           Plain(QStringLiteral("REMOTE")), Plain(QStringLiteral("DELAY")),
                           Plain(QStringLiteral("DROP")), Plain(QStringLiteral("POOL"))}};
    if (withLink) rows.front().push_back(Plain(QStringLiteral("LINK")));
    for (const NamedSection& section : sections) rows.push_back(TableRow(section, withLink));
    std::vector<int> widths(rows.front().size(), 0);
    for (const Row& row : rows) {
        for (size_t c = 0; c < widths.size(); ++c) widths[c] = std::max(widths[c], row[c].width);
    }
    QString text;
    for (const Row& row : rows) {
        QString line;
        for (size_t c = 0; c < widths.size(); ++c) {
            if (c > 0) line += QStringLiteral("  ");
            const QString padding(widths[c] - row[c].width, u' ');
            // The texts left-aligned, the numbers right-aligned.
            line += (c < 3 || c == kColumns) ? row[c].text + padding : padding + row[c].text;
        }
        while (line.endsWith(QLatin1Char(' '))) line.chop(1);
        text += line + QLatin1Char('\n');
    }
    if (std::any_of(sections.begin(), sections.end(), [](const NamedSection& s) { return !s.held.empty(); })) {
        text += QStringLiteral("%1 in force, not as stored: held to its range, or the default\n")
                    .arg(QLatin1String(kHeldMark));
    }
    return text.toStdString();
}

std::string SectionJsonLines(const std::vector<NamedSection>& sections) {
    std::string lines;
    for (const NamedSection& s : sections) {
        const SectionValues& v = s.settings;
        QJsonObject object{
            {"section", s.name},
            {"local_address", QString::fromStdString(v.localAddress)},
            {"local_port", static_cast<qint64>(v.localPort)},
            {"remote_address", QString::fromStdString(v.remoteAddress)},
            {"remote_port", static_cast<qint64>(v.remotePort)},
            {"pool", s.poolPackets},
        };
        // As in the reports and the table.
        InsertImpairments(object, v.impairments);
        if (!s.held.empty()) {
            QJsonArray held;
            for (const HeldValue& value : s.held) {
                held.append(QJsonObject{{"key", QString::fromStdString(value.key)},
                                        {"stored", QString::fromStdString(value.stored)},
                                        {"used", value.used}});
            }
            object.insert(QLatin1String("held"), held);
        }
        lines += QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + "\n";
    }
    return lines;
}

int ListSections(const SectionStore& store, bool json) {
    const std::vector<std::string> names = store.Sections();
    if (!store.LastError().empty()) return CannotRead(store);
    // QSettings keeps a file parsed while one of its objects has it open,
    // and reads it again for a new one otherwise: held open here, after
    // Sections has found a regular file there, it is read once for every
    // Load and PoolPackets below (a tenth of the time at 10,000 sections).
    const QSettings heldOpen(store.FilePath(), QSettings::IniFormat);
    std::vector<NamedSection> sections;
    for (const std::string& name : names) {
        SectionValues values = store.Load(name);
        // As a run uses them.
        values.impairments = Limited(values.impairments);
        sections.push_back({SectionText(name), values, SectionPoolPackets(store, name), store.HeldValues()});
        // A stored value that is no number is told; the listing goes on.
        if (!store.LastError().empty()) std::fprintf(stderr, "lagwell-cli: %s\n", store.LastError().c_str());
    }
    const std::string text = json ? SectionJsonLines(sections) : SectionTable(sections);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kExitOk;
}

}  // namespace lagwell
