// The name a section has inside QSettings.
#pragma once

#include <QString>
#include <string_view>

namespace lagwell {

// QSettings reads '/' and '\' in a group name as a level separator; and it
// writes a group named "general", in any case, as "[%General]", which it
// reads back as "General", so every other case of that name would be lost
// and overwrite "General". Here each section name gets a group name of its
// own, one that QSettings stores and reads back unchanged:
// - '%', '/' and '\' are spelled %25, %2F and %5C, as the first release did;
// - in a name that is "general" in any case but "General", the first letter
//   is spelled %47 ('G') or %67 ('g');
// - every other character, and "General" itself, stays as it is: the first
//   release stored "General" as "[%General]", and so does this one.
// '%' starts an escape and nothing else, so two names never share a group.
QString GroupName(const QString& section);

// The section a group name stands for, as QSettings reads the group back:
// every %XX is the character XX. The inverse of GroupName.
QString SectionName(const QString& group);

// A section's UTF-8 name as text, every character kept: a leading byte-order
// mark too, which QString::fromStdString drops, so that "\uFEFFlab" and
// "lab" stay two sections. Bytes that are no UTF-8 read as U+FFFD.
QString SectionText(std::string_view name);

}  // namespace lagwell
