#include "cli/section_list.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "cli/exit_status.h"
#include "run/run.h"

namespace lagwell {

namespace {

constexpr int kColumns = 6;

std::array<QString, kColumns> Row(const NamedSection& s) {
    const SectionValues& v = s.settings;
    return {s.name,
            QString::fromStdString(v.localAddress) + QLatin1Char(':') + QString::number(v.localPort),
            QString::fromStdString(v.remoteAddress) + QLatin1Char(':') + QString::number(v.remotePort),
            QString::number(v.impairments.delayMs),
            QString::number(v.impairments.drop),
            QString::number(s.poolPackets)};
}

}  // namespace

// Text columns are left-aligned, the numbers right-aligned; two blanks
// between columns; no blanks at the end of a line.
std::string SectionTable(const std::vector<NamedSection>& sections) {
    std::vector<std::array<QString, kColumns>> rows{{QStringLiteral("SECTION"), QStringLiteral("LOCAL"),
                                                     QStringLiteral("REMOTE"), QStringLiteral("DELAY"),
                                                     QStringLiteral("DROP"), QStringLiteral("POOL")}};
    for (const NamedSection& section : sections) rows.push_back(Row(section));
    std::array<qsizetype, kColumns> widths{};
    for (const auto& row : rows) {
        for (int c = 0; c < kColumns; ++c) widths[c] = std::max(widths[c], row[c].size());
    }
    QString text;
    for (const auto& row : rows) {
        QString line;
        for (int c = 0; c < kColumns; ++c) {
            if (c > 0) line += QStringLiteral("  ");
            line += c < 3 ? row[c].leftJustified(widths[c]) : row[c].rightJustified(widths[c]);
        }
        while (line.endsWith(QLatin1Char(' '))) line.chop(1);
        text += line + QLatin1Char('\n');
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
        for (const ImpairmentRow& row : kImpairmentRows) {
            object.insert(QLatin1String(row.name), v.impairments.*row.field);
        }
        lines += QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + "\n";
    }
    return lines;
}

int ListSections(const SectionStore& store, bool json) {
    std::vector<NamedSection> sections;
    for (const std::string& name : store.Sections()) {
        sections.push_back({QString::fromStdString(name), store.Load(name), SectionPoolPackets(store, name)});
    }
    if (!store.LastError().empty()) {
        std::fprintf(stderr, "lagwell-cli: %s\n", store.LastError().c_str());
        return kExitNoInput;
    }
    const std::string text = json ? SectionJsonLines(sections) : SectionTable(sections);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kExitOk;
}

}  // namespace lagwell
