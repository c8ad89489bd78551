#include "settings/section_store.h"

#include <sys/stat.h>

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace {

// Fixed key names, none of them with a character that needs escaping.
const QString kLocalIP = QStringLiteral("LocalIP");
const QString kLocalPort = QStringLiteral("LocalPort");
const QString kRemoteIP = QStringLiteral("RemoteIP");
const QString kRemotePort = QStringLiteral("RemotePort");
const QString kDelayMS = QStringLiteral("DelayMS");
const QString kDrop1000 = QStringLiteral("Drop1000");

// QSettings reads '/' and '\' in a group or key as a level separator. Section
// names are names, not paths, so both (and '%', to keep the mapping
// one-to-one) are spelled as %XX before QSettings sees them.
QString SettingsName(const QString& name) {
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c == u'%') {
            out += QStringLiteral("%25");
        } else if (c == u'/') {
            out += QStringLiteral("%2F");
        } else if (c == u'\\') {
            out += QStringLiteral("%5C");
        } else {
            out += c;
        }
    }
    return out;
}

// The user's own file only: the folder-wide and system-wide files QSettings
// would also read are no part of a user's set-ups.
std::unique_ptr<QSettings> OpenFile(const QString& organisation, const QString& application) {
    auto settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, organisation, application);
    settings->setFallbacksEnabled(false);
    return settings;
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

QString ReadString(const QSettings& settings, const QString& key, const QString& fallback) {
    const QVariant value = ReadText(settings, key);
    return value.isValid() ? value.toString() : fallback;
}

// Signed or unsigned text alike; the low 32 bits are the value, so -1 and
// 4294967295 are the same number.
std::int32_t ReadNumber(const QSettings& settings, const QString& key, std::int32_t fallback) {
    const QVariant value = ReadText(settings, key);
    if (!value.isValid()) return fallback;
    const QString number = value.toString().trimmed();
    bool ok = false;
    qulonglong bits = static_cast<qulonglong>(number.toLongLong(&ok, 10));
    if (!ok) bits = number.toULongLong(&ok, 10);
    if (!ok) return fallback;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits & 0xFFFFFFFFULL));
}

// Numbers are stored as unsigned 32-bit text, as the first release wrote
// them: -1 is "4294967295".
QString NumberText(std::int32_t value) { return QString::number(static_cast<std::uint32_t>(value)); }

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

}  // namespace

SectionStore::SectionStore(QString organisation, QString application)
    : m_organisation(std::move(organisation)), m_application(std::move(application)) {}

QString SectionStore::FilePath() const { return OpenFile(m_organisation, m_application)->fileName(); }

SectionSettings SectionStore::Load(const QString& section) const {
    auto settings = OpenFile(m_organisation, m_application);
    settings->beginGroup(SettingsName(section));
    SectionSettings loaded;
    loaded.localAddress = ReadString(*settings, kLocalIP, loaded.localAddress);
    loaded.localPort = ReadNumber(*settings, kLocalPort, loaded.localPort);
    loaded.remoteAddress = ReadString(*settings, kRemoteIP, loaded.remoteAddress);
    loaded.remotePort = ReadNumber(*settings, kRemotePort, loaded.remotePort);
    loaded.delayMs = ReadNumber(*settings, kDelayMS, loaded.delayMs);
    loaded.drop = ReadNumber(*settings, kDrop1000, loaded.drop);
    return loaded;
}

// One QSettings object for the six keys: one file write per save.
bool SectionStore::Save(const QString& section, const SectionSettings& values) {
    if (!m_writable) return false;
    auto settings = OpenFile(m_organisation, m_application);
    const FileIdentity before = IdentityOf(settings->fileName());
    settings->beginGroup(SettingsName(section));
    settings->setValue(kLocalIP, values.localAddress);
    settings->setValue(kLocalPort, NumberText(values.localPort));
    settings->setValue(kRemoteIP, values.remoteAddress);
    settings->setValue(kRemotePort, NumberText(values.remotePort));
    settings->setValue(kDelayMS, NumberText(values.delayMs));
    settings->setValue(kDrop1000, NumberText(values.drop));
    settings->endGroup();
    return Commit(*settings, before);
}
