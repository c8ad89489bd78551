// The settings store shared by the window and the command line: an INI file,
// $XDG_CONFIG_HOME/Marlpit-Works/lagwell.ini (~/.config when the variable is
// unset), one group per section, six keys per group: LocalIP, LocalPort,
// RemoteIP, RemotePort, DelayMS, Drop1000. The file and its keys are those of
// the first release, so stored set-ups keep working.
//
// Every call opens the file, does its reads or writes and closes it, so a
// write is on disk (or has failed) when the call returns; a failed or
// interrupted write leaves the previous file whole. One thread at a time.
#pragma once

#include <QString>

#include "settings/section_settings.h"

class SectionStore {
public:
    // organisation and application name the file: <organisation>/<application>.ini.
    explicit SectionStore(QString organisation = QStringLiteral("Marlpit-Works"),
                          QString application = QStringLiteral("lagwell"));

    // A value that is missing or unreadable is its default.
    SectionSettings Load(const QString& section) const;

    // Writes the six keys in the order above; true when all are on disk.
    // Nothing is written while writes are off.
    bool Save(const QString& section, const SectionSettings& settings);

    // Off: Save writes nothing (the command line without --save).
    void SetWritable(bool writable) { m_writable = writable; }

    QString FilePath() const;

private:
    QString m_organisation;
    QString m_application;
    bool m_writable = true;
};
