// The settings store shared by the window and the command line: an INI file,
// $XDG_CONFIG_HOME/Marlpit-Works/lagwell.ini (~/.config when the variable is
// unset), one group per section, six keys per group: LocalIP, LocalPort,
// RemoteIP, RemotePort, DelayMS, Drop1000. The file and its keys are those of
// the first release, so stored set-ups keep working. The keys of the other
// impairments (relay/impairments.h) are written only when not at their
// default, and removed when set back. PoolPackets is read when a user has
// put it in a group and never written.
//
// Every call opens the file, does its reads or writes and closes it, so a
// write is on disk (or has failed) when the call returns; a failed or
// interrupted write leaves the previous file whole. No call waits more than
// about a second: a settings path that is not a regular file is never
// opened, and a lock held by another program ends a save after a bounded
// wait. The run then goes on with the values it has. One thread at a time.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run/section_values.h"

namespace lagwell {

// A stored value that a run cannot use as it is: no number, or outside its
// range. key as in the file, stored as its text, used as the run uses it.
struct HeldValue {
    std::string key;
    std::string stored;
    int used = 0;
};

// Section names and addresses are UTF-8.
class SectionStore : public SectionSource {
public:
    // organisation and application name the file: <organisation>/<application>.ini.
    explicit SectionStore(QString organisation = QStringLiteral("Marlpit-Works"),
                          QString application = QStringLiteral("lagwell"));

    // A value that is missing or unreadable is its default; all are when
    // the file cannot be read (LastError() tells why). A stored impairment
    // added since the first release that is no whole number (or a DropSlots
    // that is no list of slots), and a PoolPackets that is no whole number,
    // are named in LastError() too, all in one line.
    SectionValues Load(const std::string& section) const override;

    // The sections the file holds, by name, sorted: each group that Load
    // reads under the name given here, and no other (a group written by
    // hand that no name leads to is left out, and so are the keys outside
    // every group). None when there is no file or it cannot be read
    // (LastError() tells why).
    std::vector<std::string> Sections() const;

    // PoolPackets of the section: the packets of the relay's pool, for
    // rates and delays the default pool cannot hold. A user puts the key in
    // the file; it is read as the whole decimal number stored, of any
    // length, held within 32 bits (the relay limits it), and never written.
    // None when it is missing or no whole decimal number ("1e5", "0x1000"),
    // or the file cannot be read (LastError() is left as it was; Load tells
    // the text that is no number).
    std::optional<std::int32_t> PoolPackets(const std::string& section) const override;

    // Writes the six keys in the order above, then the other impairments';
    // true when all are on disk. Nothing is written while writes are off.
    // Other keys of the group (PoolPackets among them) stay as they are.
    bool Save(const std::string& section, const SectionValues& values) override;

    // Why the last Load or Save could not read or write the file, as one
    // line for the user ("settings file <path> is locked by another program
    // (<path>.lock); nothing was written"); empty when it could, and after a
    // Save while writes are off, which is no fault.
    std::string LastError() const override { return m_lastError.toStdString(); }

    // The values of the last Load that are not used as stored (each told in
    // LastError() too), in the order of the table, way out first.
    const std::vector<HeldValue>& HeldValues() const { return m_heldValues; }

    // Off: Save writes nothing (the command line without --save).
    void SetWritable(bool writable) override { m_writable = writable; }

    QString FilePath() const;

private:
    QString m_organisation;
    QString m_application;
    bool m_writable = true;
    // The outcome of the last call, not a setting: Load sets it too.
    mutable QString m_lastError;
    mutable std::vector<HeldValue> m_heldValues;
};

}  // namespace lagwell
