// The settings store shared by the window and the command line: an INI file,
// $XDG_CONFIG_HOME/Marlpit-Works/lagwell.ini (~/.config when the variable is
// unset), one group per section, six keys per group: LocalIP, LocalPort,
// RemoteIP, RemotePort, DelayMS, Drop1000. The file and its keys are those of
// the first release, so stored set-ups keep working. A seventh key,
// PoolPackets, is read when a user has put it in a group and never written.
//
// Every call opens the file, does its reads or writes and closes it, so a
// write is on disk (or has failed) when the call returns; a failed or
// interrupted write leaves the previous file whole. No call waits more than
// about a second: a settings path that is not a regular file is never
// opened, and a lock held by another program ends a save after a bounded
// wait. The run then goes on with the values it has. One thread at a time.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "settings/section_settings.h"

class SectionStore {
public:
    // organisation and application name the file: <organisation>/<application>.ini.
    explicit SectionStore(QString organisation = QStringLiteral("Marlpit-Works"),
                          QString application = QStringLiteral("lagwell"));

    // A value that is missing or unreadable is its default; all six are when
    // the file cannot be read (LastError() tells why).
    SectionSettings Load(const QString& section) const;

    // The sections the file holds, by name, sorted: each group that Load
    // reads under the name given here, and no other (a group written by
    // hand that no name leads to is left out, and so are the keys outside
    // every group). None when there is no file or it cannot be read
    // (LastError() tells why).
    QStringList Sections() const;

    // PoolPackets of the section: the packets of the relay's pool, for
    // rates and delays the default pool cannot hold. A user puts the key in
    // the file; it is read as the number stored (the relay limits it) and
    // never written. None when it is missing or no number, or the file
    // cannot be read (LastError() is left as it was).
    std::optional<std::int32_t> PoolPackets(const QString& section) const;

    // Writes the six keys in the order above; true when all are on disk.
    // Nothing is written while writes are off. Other keys of the group
    // (PoolPackets among them) stay as they are.
    bool Save(const QString& section, const SectionSettings& settings);

    // Why the last Load or Save could not read or write the file, as one
    // line for the user ("settings file <path> is locked by another program
    // (<path>.lock); nothing was written"); empty when it could, and after a
    // Save while writes are off, which is no fault.
    QString LastError() const { return m_lastError; }

    // Off: Save writes nothing (the command line without --save).
    void SetWritable(bool writable) { m_writable = writable; }

    QString FilePath() const;

private:
    QString m_organisation;
    QString m_application;
    bool m_writable = true;
    // The outcome of the last call, not a setting: Load sets it too.
    mutable QString m_lastError;
};
