// The profile functions of CWinApp, on QSettings in INI format.
//
// Every call opens the store, does its one read or write and closes it, so a
// write is on disk (or has failed) when the call returns. QSettings replaces
// the file through a temporary file and a rename: a failed or interrupted
// write leaves the previous file whole.
#include <sys/stat.h>

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "platform/app.h"

namespace {

QString ToQString(LPCWSTR text) { return text != nullptr ? QString::fromWCharArray(text) : QString(); }

CString FromQString(const QString& text) { return CString(text.toStdWString()); }

// QSettings reads '/' and '\' in a group or key as a level separator. Section
// and entry names are names, not paths, so both (and '%', to keep the mapping
// one-to-one) are spelled as %XX before QSettings sees them.
QString SettingsName(LPCWSTR name) {
    QString out;
    for (QChar c : ToQString(name)) {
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
// would also read have no counterpart in the user's registry branch.
std::unique_ptr<QSettings> OpenProfile(const CString& registryKey, const CString& appName) {
    const CString& company = registryKey.IsEmpty() ? appName : registryKey;
    auto settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                ToQString(company.GetString()), ToQString(appName.GetString()));
    settings->setFallbacksEnabled(false);
    return settings;
}

struct FileIdentity {
    bool exists = false;
    ino_t inode = 0;
};

FileIdentity IdentityOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return {};
    }
    return {true, info.st_ino};
}

// Writes the file after one change; TRUE when the change is on disk. A file
// that could not be read in full (FormatError) is replaced by what could be
// read plus the change. QSettings keeps the first error it met, so after that
// status a failed write would not show: only a new file in the place of the
// old one proves the write.
BOOL Commit(QSettings& settings, const FileIdentity& before) {
    settings.sync();
    switch (settings.status()) {
        case QSettings::NoError:
            return TRUE;
        case QSettings::FormatError: {
            const FileIdentity after = IdentityOf(settings.fileName());
            return after.exists && (!before.exists || after.inode != before.inode) ? TRUE : FALSE;
        }
        default:
            return FALSE;
    }
}

}  // namespace

void CWinApp::SetRegistryKey(LPCWSTR lpszRegistryKey) { m_strRegistryKey = lpszRegistryKey; }

CString CWinApp::GetProfileFilePath() const {
    return FromQString(OpenProfile(m_strRegistryKey, m_strAppName)->fileName());
}

CString CWinApp::GetProfileString(LPCWSTR lpszSection, LPCWSTR lpszEntry, LPCWSTR lpszDefault) {
    auto settings = OpenProfile(m_strRegistryKey, m_strAppName);
    settings->beginGroup(SettingsName(lpszSection));
    const QVariant value = settings->value(SettingsName(lpszEntry));
    if (!value.isValid()) {
        return CString(lpszDefault);
    }
    // An unquoted value with commas, written by hand, reads as a list.
    if (value.metaType().id() == QMetaType::QStringList) {
        return FromQString(value.toStringList().join(QStringLiteral(", ")));
    }
    if (!value.canConvert<QString>()) {
        return CString(lpszDefault);
    }
    return FromQString(value.toString());
}

UINT CWinApp::GetProfileInt(LPCWSTR lpszSection, LPCWSTR lpszEntry, int nDefault) {
    const CString text = GetProfileString(lpszSection, lpszEntry, nullptr);
    const QString number = QString::fromStdWString(text.str()).trimmed();
    bool ok = false;
    // Signed or unsigned text alike; the low 32 bits are the value, so -1 and
    // 4294967295 are the same number.
    qulonglong value = static_cast<qulonglong>(number.toLongLong(&ok, 10));
    if (!ok) {
        value = number.toULongLong(&ok, 10);
    }
    if (!ok) {
        return static_cast<UINT>(nDefault);
    }
    return static_cast<UINT>(value & 0xFFFFFFFFULL);
}

// A value needs an entry name; a null value is stored as the empty text.
BOOL CWinApp::WriteProfileString(LPCWSTR lpszSection, LPCWSTR lpszEntry, LPCWSTR lpszValue) {
    if (!m_bProfileWritable || lpszEntry == nullptr || *lpszEntry == L'\0') {
        return FALSE;
    }
    auto settings = OpenProfile(m_strRegistryKey, m_strAppName);
    const FileIdentity before = IdentityOf(settings->fileName());
    settings->beginGroup(SettingsName(lpszSection));
    settings->setValue(SettingsName(lpszEntry), ToQString(lpszValue != nullptr ? lpszValue : L""));
    settings->endGroup();
    return Commit(*settings, before);
}

BOOL CWinApp::WriteProfileInt(LPCWSTR lpszSection, LPCWSTR lpszEntry, int nValue) {
    const QString text = QString::number(static_cast<DWORD>(nValue));
    return WriteProfileString(lpszSection, lpszEntry, text.toStdWString().c_str());
}
