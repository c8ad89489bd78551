#include "cli/section_list.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "cli/exit_status.h"
#include "cli/terminal_text.h"
#include "relay/relay.h"

namespace {

constexpr int kColumns = 6;
// A name or address longer than this is cut: the table stays readable
// whatever the file holds, and --json has the whole text.
constexpr int kMaxTextColumns = 40;

using Row = std::array<lagwell::TerminalCell, kColumns>;

lagwell::TerminalCell Plain(const QString& text) { return {text, static_cast<int>(text.size())}; }

// An address that is too long loses its end, never the port (at most 21
// columns: a colon and a signed 64-bit number).
lagwell::TerminalCell AddressCell(const QString& address, std::int64_t port) {
    const QString portText = QLatin1Char(':') + QString::number(port);
    lagwell::TerminalCell cell = lagwell::ToTerminalCell(address, kMaxTextColumns - static_cast<int>(portText.size()));
    cell.text += portText;
    cell.width += static_cast<int>(portText.size());
    return cell;
}

Row RowOf(const NamedSection& s) {
    const SectionSettings& v = s.settings;
    return {lagwell::ToTerminalCell(s.name, kMaxTextColumns),
            AddressCell(v.localAddress, v.localPort),
            AddressCell(v.remoteAddress, v.remotePort),
            Plain(QString::number(v.delayMs)),
            Plain(QString::number(v.drop)),
            Plain(QString::number(s.poolPackets))};
}

int CannotRead(const SectionStore& store) {
    std::fprintf(stderr, "lagwell-cli: %s\n", store.LastError().toLocal8Bit().constData());
    return kExitNoInput;
}

}  // namespace

// Text columns are left-aligned, the numbers right-aligned, by the columns
// each cell takes on the terminal; two blanks between columns; no blanks at
// the end of a line.
std::string SectionTable(const std::vector<NamedSection>& sections) {
    std::vector<Row> rows{{Plain(QStringLiteral("SECTION")), Plain(QStringLiteral("LOCAL")),
                           Plain(QStringLiteral("REMOTE")), Plain(QStringLiteral("DELAY")),
                           Plain(QStringLiteral("DROP")), Plain(QStringLiteral("POOL"))}};
    for (const NamedSection& section : sections) rows.push_back(RowOf(section));
    std::array<int, kColumns> widths{};
    for (const Row& row : rows) {
        for (int c = 0; c < kColumns; ++c) widths[c] = std::max(widths[c], row[c].width);
    }
    QString text;
    for (const Row& row : rows) {
        QString line;
        for (int c = 0; c < kColumns; ++c) {
            if (c > 0) line += QStringLiteral("  ");
            const QString padding(widths[c] - row[c].width, u' ');
            line += c < 3 ? row[c].text + padding : padding + row[c].text;
        }
        while (line.endsWith(QLatin1Char(' '))) line.chop(1);
        text += line + QLatin1Char('\n');
    }
    return text.toStdString();
}

std::string SectionJsonLines(const std::vector<NamedSection>& sections) {
    std::string lines;
    for (const NamedSection& s : sections) {
        const SectionSettings& v = s.settings;
        const QJsonObject object{
            {"section", s.name},
            {"local_address", v.localAddress},
            {"local_port", static_cast<qint64>(v.localPort)},
            {"remote_address", v.remoteAddress},
            {"remote_port", static_cast<qint64>(v.remotePort)},
            {"delay", v.delayMs},
            {"drop", v.drop},
            {"pool", s.poolPackets},
        };
        lines += QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + "\n";
    }
    return lines;
}

int ListSections(const SectionStore& store, bool json) {
    const QStringList names = store.Sections();
    if (!store.LastError().isEmpty()) return CannotRead(store);
    // QSettings keeps a file parsed while one of its objects has it open,
    // and reads it again for a new one otherwise: held open here, after
    // Sections has found a regular file there, it is read once for every
    // Load and PoolPackets below (a tenth of the time at 10,000 sections).
    const QSettings heldOpen(store.FilePath(), QSettings::IniFormat);
    std::vector<NamedSection> sections;
    for (const QString& name : names) {
        const std::optional<std::int32_t> pool = store.PoolPackets(name);
        sections.push_back(
            {name, store.Load(name), pool ? Relay::LimitPoolPackets(*pool) : Relay::kDefaultPoolPackets});
    }
    if (!store.LastError().isEmpty()) return CannotRead(store);
    const std::string text = json ? SectionJsonLines(sections) : SectionTable(sections);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kExitOk;
}
