#include "settings/section_store.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

#include "relay/relay.h"
#include "relay/text_rows.h"
#include "relay/whole_number.h"
#include "settings/file_guard.h"
#include "settings/group_name.h"

namespace lagwell {

namespace {

// Fixed key names, none of them with a character that needs escaping (the
// impairments' keys, in their table, neither).
const QString kLocalIP = QStringLiteral("LocalIP");
const QString kLocalPort = QStringLiteral("LocalPort");
const QString kRemoteIP = QStringLiteral("RemoteIP");
const QString kRemotePort = QStringLiteral("RemotePort");
const QString kDropSlots = QStringLiteral("DropSlots");
const QString kPoolPackets = QStringLiteral("PoolPackets");
// A stored text quoted in a message: a few bytes, whatever is stored.
constexpr qsizetype kLongestToldText = 20;

// One file, named by its path: constructed for an organisation and an
// application, QSettings would read the organisation-wide and system-wide
// files too, which are no part of a user's set-ups and are not checked.
std::unique_ptr<QSettings> OpenFile(const QString& path) {
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

// Invalid when the key is missing or its value is not text.
QVariant ReadText(const QSettings& settings, const QString& key) {
    const QVariant value = settings.value(key);
    if (!value.isValid()) return {};
    // An unquoted value with commas, written by hand, reads as a list.
    if (value.metaType().id() == QMetaType::QStringList) {
        return value.toStringList().join(QStringLiteral(", "));
    }
    if (!value.canConvert<QString>()) return {};
    return value.toString();
}

std::string ReadString(const QSettings& settings, const QString& key, const std::string& fallback) {
    const QVariant value = ReadText(settings, key);
    return value.isValid() ? value.toString().toStdString() : fallback;
}

// The stored text as a whole decimal number, signed or unsigned, as the
// first release read it: its 64 bits, and whether it is above the signed
// range. None when the text is no number or needs more than 64 bits.
struct StoredInteger {
    qulonglong bits = 0;
    bool aboveSigned = false;
};

std::optional<StoredInteger> ReadInteger(const QSettings& settings, const QString& key) {
    const QVariant text = ReadText(settings, key);
    if (!text.isValid()) return std::nullopt;
    const QString number = text.toString().trimmed();
    bool ok = false;
    const qlonglong signedValue = number.toLongLong(&ok, 10);
    if (ok) return StoredInteger{static_cast<qulonglong>(signedValue), false};
    const qulonglong unsignedValue = number.toULongLong(&ok, 10);
    if (ok) return StoredInteger{unsignedValue, true};
    return std::nullopt;
}

// A row's stored number: a whole one, or for a row with decimals one with
// up to that many ("1.5"), in the row's units; none when it is neither.
std::optional<int> RowNumber(const ImpairmentRow& row, const QString& stored) {
    const QString text = stored.trimmed();
    if (row.decimals > 0) {
        return ParseDecimal(text.toStdString(), row.decimals, 0, std::numeric_limits<int>::max());
    }
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    return ok ? std::optional<int>(number) : std::nullopt;
}

const char* RowNumberName(const ImpairmentRow& row) {
    return row.decimals > 0 ? "no number of up to three decimals" : "no whole number";
}

// An impairment added since the first release, by its row's rule (a
// whole number within 32 bits, signed, or one with the row's decimals);
// anything else leaves value as it is and is false. None stored is true.
bool ReadRow(const QSettings& settings, const ImpairmentRow& row, int& value) {
    const QVariant text = ReadText(settings, QLatin1String(row.key));
    if (!text.isValid()) return true;
    const std::optional<int> number = RowNumber(row, text.toString());
    if (number) value = *number;
    return number.has_value();
}

// An impairment stored since the first release (delay, drop): the low 32
// bits are the value, so -1 and 4294967295 are the same number.
std::int32_t ReadNumber(const QSettings& settings, const QString& key, std::int32_t fallback) {
    const std::optional<StoredInteger> stored = ReadInteger(settings, key);
    if (!stored) return fallback;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(stored->bits & 0xFFFFFFFFULL));
}

// A port: the number stored, whole; one above the signed 64-bit range reads
// as its largest value, which START refuses like any port outside 0..65535.
std::int64_t ReadPort(const QSettings& settings, const QString& key, std::int64_t fallback) {
    const std::optional<StoredInteger> stored = ReadInteger(settings, key);
    if (!stored) return fallback;
    if (stored->aboveSigned) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(stored->bits);
}

// PoolPackets as stored: whether the key is there, and the whole decimal
// number it holds (a sign, then digits), of any length, held within 32 bits
// so that the relay's limit gives the nearest end of its range; none when
// it holds anything else ("1e5", "5000.5", "0x1000").
struct StoredPool {
    bool present = false;
    std::optional<std::int32_t> packets;
};

StoredPool ReadPool(const QSettings& settings) {
    const QVariant text = ReadText(settings, kPoolPackets);
    if (!text.isValid()) return {};
    const std::string whole = text.toString().trimmed().toStdString();
    std::string_view digits = whole;
    const bool negative = digits.starts_with('-');
    if (negative || digits.starts_with('+')) digits.remove_prefix(1);
    constexpr std::int64_t kBeyond = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    const std::optional<std::uint64_t> held = ParseDigits(digits, kBeyond);
    if (!held) return {true, std::nullopt};
    const auto magnitude = static_cast<std::int64_t>(*held);
    // Held at 2^31: its negative is the least 32-bit value, one below it
    // the greatest.
    const std::int64_t value = negative ? -magnitude : std::min(magnitude, kBeyond - 1);
    return {true, static_cast<std::int32_t>(value)};
}

// Delay and drop are stored as unsigned 32-bit text, as the first release
// wrote them: -1 is "4294967295".
QString NumberText(std::int32_t value) { return QString::number(static_cast<std::uint32_t>(value)); }

// A port is stored as its signed number, whole, so it reads back as it was:
// the first release's ports (0..INT_MAX) have the same text.
QString PortText(std::int64_t port) { return QString::number(port); }

struct FileIdentity {
    bool exists = false;
    ino_t inode = 0;
};

FileIdentity IdentityOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return {};
    return {true, info.st_ino};
}

// Writes the file; true when the changes are on disk. A file that could not
// be read in full (FormatError) is replaced by what could be read plus the
// changes. QSettings keeps the first error it met, so after that status a
// failed write would not show: only a new file in the place of the old one
// proves the write.
bool Commit(QSettings& settings, const FileIdentity& before) {
    settings.sync();
    switch (settings.status()) {
        case QSettings::NoError:
            return true;
        case QSettings::FormatError: {
            const FileIdentity after = IdentityOf(settings.fileName());
            return after.exists && (!before.exists || after.inode != before.inode);
        }
        default:
            return false;
    }
}

// The key of the way back's value: stored only when it differs from the
// way out's.
QString BackKey(const char* key) { return QLatin1String(key) + QLatin1String(kBackKeySuffix); }

std::string SlotsOrNone(const std::optional<DropSlots>& chosen) { return chosen ? chosen->Text() : "none"; }

// The way back: the way out's values, with each back key stored in place of
// its value. A back key that does not parse keeps the way out's value, and
// is named in unreadable.
LinkValues ReadBack(const QSettings& settings, const LinkValues& out, QStringList& unreadable) {
    LinkValues back = out;
    for (const ImpairmentRow& row : kImpairmentRows) {
        const QString key = BackKey(row.key);
        const QVariant text = ReadText(settings, key);
        if (!text.isValid()) continue;
        const std::optional<int> number = RowNumber(row, text.toString());
        if (number) {
            back.*row.field = *number;
        } else {
            unreadable << QStringLiteral("%1 is %2, the way out's %3 is used")
                              .arg(key, QLatin1String(RowNumberName(row)),
                                   QString::fromStdString(RowValueText(row, out.*row.field)));
        }
    }
    for (const TextRow& row : kTextRows) {
        const QString key = BackKey(row.key);
        const QVariant text = ReadText(settings, key);
        if (text.isValid() && !row.parse(text.toString().trimmed().toStdString(), back)) {
            unreadable << QStringLiteral("%1 is not %2, the way out's %3 is used")
                              .arg(key, QLatin1String(row.expects), QString::fromStdString(row.text(out)));
        }
    }
    const QString slotsKey = BackKey("DropSlots");
    const QVariant slotsText = ReadText(settings, slotsKey);
    if (slotsText.isValid()) {
        const std::string text = slotsText.toString().trimmed().toStdString();
        std::string error;
        const std::optional<DropSlots> chosen = text == "none" ? std::nullopt : DropSlots::Parse(text, error);
        if (text == "none" || chosen) {
            back.dropSlots = chosen;
        } else {
            unreadable << QStringLiteral("%1 is no list of slots (%2), the way out's are used")
                              .arg(slotsKey, QString::fromStdString(error));
        }
    }
    return back;
}

// The stored values a run cannot use as they are: a first-release value
// that is no number (its default is used), and any value outside its range
// (held to it). Each is told in told, with the text stored and the value
// used, but a later value that is no number, which ReadWhole and ReadBack
// have told already.
std::vector<HeldValue> FindHeldValues(const QSettings& settings, const Impairments& stored, QStringList& told) {
    const Impairments used = Limited(stored);
    std::vector<HeldValue> held;
    for (const Direction direction : kDirections) {
        for (const ImpairmentRow& row : kImpairmentRows) {
            const QString key = direction == Direction::kL2r ? QString(QLatin1String(row.key)) : BackKey(row.key);
            const QVariant text = ReadText(settings, key);
            if (!text.isValid()) continue;
            const QString storedText = text.toString();
            const int value = used.Of(direction).*row.field;
            const bool number = ReadInteger(settings, key).has_value();
            if (!number && row.alwaysStored && direction == Direction::kL2r) {
                told << QStringLiteral("%1 is no whole number (\"%2\"), the default %3 is used")
                            .arg(key, storedText.left(kLongestToldText))
                            .arg(value);
            } else if (number && stored.Of(direction).*row.field != value) {
                told << QStringLiteral("%1 \"%2\" is out of %3..%4, %5 is used")
                            .arg(key, storedText.trimmed().left(kLongestToldText))
                            .arg(row.leastOn == row.low ? row.low : row.leastOn)
                            .arg(row.high)
                            .arg(value);
            } else if (number) {
                continue;
            }
            held.push_back({key.toStdString(), storedText.toStdString(), value});
        }
    }
    return held;
}

}  // namespace

SectionStore::SectionStore(QString organisation, QString application)
    : m_organisation(std::move(organisation)), m_application(std::move(application)) {}

// The path QSettings gives an organisation and application in the user scope
// on this system, worked out without a QSettings object: making one reads
// the file, which has to be checked first.
QString SectionStore::FilePath() const {
    return QFileInfo(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + m_organisation +
                     u'/' + m_application + QStringLiteral(".ini"))
        .absoluteFilePath();
}

SectionValues SectionStore::Load(const std::string& section) const {
    const QString path = FilePath();
    m_lastError = RefuseIfNotRegularFile(path, StoreAccess::kRead);
    m_heldValues.clear();
    SectionValues loaded;
    if (!m_lastError.isEmpty()) return loaded;
    auto settings = OpenFile(path);
    settings->beginGroup(GroupName(SectionText(section)));
    loaded.localAddress = ReadString(*settings, kLocalIP, loaded.localAddress);
    loaded.localPort = ReadPort(*settings, kLocalPort, loaded.localPort);
    loaded.remoteAddress = ReadString(*settings, kRemoteIP, loaded.remoteAddress);
    loaded.remotePort = ReadPort(*settings, kRemotePort, loaded.remotePort);
    QStringList unreadable;
    LinkValues& out = loaded.impairments.l2r;
    for (const ImpairmentRow& row : kImpairmentRows) {
        int& value = out.*row.field;
        if (row.alwaysStored) {
            value = ReadNumber(*settings, QLatin1String(row.key), value);
        } else if (!ReadRow(*settings, row, value)) {
            unreadable << QStringLiteral("%1 is %2, the default %3 is used")
                              .arg(QLatin1String(row.key), QLatin1String(RowNumberName(row)),
                                   QString::fromStdString(RowValueText(row, value)));
        }
    }
    for (const TextRow& row : kTextRows) {
        const QVariant text = ReadText(*settings, QLatin1String(row.key));
        if (text.isValid() && !row.parse(text.toString().trimmed().toStdString(), out)) {
            unreadable << QStringLiteral("%1 is not %2, the default %3 is used")
                              .arg(QLatin1String(row.key), QLatin1String(row.expects), QLatin1String(row.off));
        }
    }
    const QVariant slotsText = ReadText(*settings, kDropSlots);
    if (slotsText.isValid()) {
        std::string error;
        out.dropSlots = DropSlots::Parse(slotsText.toString().toStdString(), error);
        if (!out.dropSlots) {
            unreadable << QStringLiteral("DropSlots is no list of slots (%1), the drop count is used")
                              .arg(QString::fromStdString(error));
        }
    }
    loaded.impairments.r2l = ReadBack(*settings, out, unreadable);
    m_heldValues = FindHeldValues(*settings, loaded.impairments, unreadable);
    const StoredPool pool = ReadPool(*settings);
    if (pool.present && !pool.packets) {
        unreadable
            << QStringLiteral("PoolPackets is no whole number, the default %1 is used").arg(Relay::kDefaultPoolPackets);
    }
    if (!unreadable.isEmpty()) {
        m_lastError = QStringLiteral("settings section %1: %2").arg(SectionText(section), unreadable.join("; "));
    }
    return loaded;
}

std::optional<std::int32_t> SectionStore::PoolPackets(const std::string& section) const {
    const QString path = FilePath();
    if (!RefuseIfNotRegularFile(path, StoreAccess::kRead).isEmpty()) return std::nullopt;
    auto settings = OpenFile(path);
    settings->beginGroup(GroupName(SectionText(section)));
    return ReadPool(*settings).packets;
}

// A group is a section when a name gives it back: QSettings also reads
// groups that no name is stored under, all of them written by hand. "[]"
// and "[a/b]" are keys of the nameless group or of a path of groups;
// "[x%5Cy]" or "[a%252fb]" are spelled otherwise than GroupName spells any
// name, so loading the name they decode to reads another group. The
// nameless group holds the keys outside every group ("[General]"), which
// neither program can be given as a section. Keys, not child groups, are
// walked: "[a/b]" holds no key of a group "a".
std::vector<std::string> SectionStore::Sections() const {
    const QString path = FilePath();
    m_lastError = RefuseIfNotRegularFile(path, StoreAccess::kRead);
    if (!m_lastError.isEmpty()) return {};
    QSet<QString> groups;
    for (const QString& key : OpenFile(path)->allKeys()) {
        const qsizetype slash = key.lastIndexOf(u'/');
        if (slash > 0) groups.insert(key.left(slash));
    }
    QStringList sections;
    for (const QString& group : groups) {
        const QString name = SectionName(group);
        if (GroupName(name) == group) sections << name;
    }
    sections.sort();
    std::vector<std::string> names;
    for (const QString& name : sections) names.push_back(name.toStdString());
    return names;
}

// One QSettings object for every key: one file write per save. The
// folder is made here, as QSettings would, so that the lock can be taken.
bool SectionStore::Save(const std::string& section, const SectionValues& values) {
    m_lastError.clear();
    if (!m_writable) return false;
    const QString path = FilePath();
    m_lastError = RefuseIfNotRegularFile(path, StoreAccess::kWrite);
    if (!m_lastError.isEmpty()) return false;
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder)) {
        m_lastError = QStringLiteral("settings folder %1 cannot be made; nothing was written").arg(folder);
        return false;
    }
    m_lastError = WaitForWriteLock(path);
    if (!m_lastError.isEmpty()) return false;

    auto settings = OpenFile(path);
    const FileIdentity before = IdentityOf(path);
    settings->beginGroup(GroupName(SectionText(section)));
    settings->setValue(kLocalIP, QString::fromStdString(values.localAddress));
    settings->setValue(kLocalPort, PortText(values.localPort));
    settings->setValue(kRemoteIP, QString::fromStdString(values.remoteAddress));
    settings->setValue(kRemotePort, PortText(values.remotePort));
    const LinkValues& out = values.impairments.l2r;
    const LinkValues& back = values.impairments.r2l;
    for (const ImpairmentRow& row : kImpairmentRows) {
        const QString key = QLatin1String(row.key);
        const int value = out.*row.field;
        if (row.alwaysStored) {
            settings->setValue(key, NumberText(value));
        } else if (value != DefaultOf(row)) {
            settings->setValue(key, QString::fromStdString(RowValueText(row, value)));
        } else {
            settings->remove(key);
        }
        if (back.*row.field != value) {
            settings->setValue(BackKey(row.key), row.alwaysStored
                                                     ? NumberText(back.*row.field)
                                                     : QString::fromStdString(RowValueText(row, back.*row.field)));
        } else {
            settings->remove(BackKey(row.key));
        }
    }
    for (const TextRow& row : kTextRows) {
        const QString key = QLatin1String(row.key);
        const std::string text = row.text(out);
        if (text != row.off) {
            settings->setValue(key, QString::fromStdString(text));
        } else {
            settings->remove(key);
        }
        if (row.text(back) != text) {
            settings->setValue(BackKey(row.key), QString::fromStdString(row.text(back)));
        } else {
            settings->remove(BackKey(row.key));
        }
    }
    if (out.dropSlots) {
        settings->setValue(kDropSlots, QString::fromStdString(out.dropSlots->Text()));
    } else {
        settings->remove(kDropSlots);
    }
    if (back.dropSlots != out.dropSlots) {
        settings->setValue(BackKey("DropSlots"), QString::fromStdString(SlotsOrNone(back.dropSlots)));
    } else {
        settings->remove(BackKey("DropSlots"));
    }
    settings->endGroup();
    if (Commit(*settings, before)) return true;
    m_lastError = QStringLiteral("settings file %1 could not be written; nothing was written").arg(path);
    return false;
}

}  // namespace lagwell
