// The settings section the window opens on, named by its command line.
#pragma once

#include <QString>

namespace lagwell {

// The section of a command line without arguments.
inline constexpr const char* kFirstSection = "#1";

// The arguments after the program's name joined with single blanks, the
// leading blanks and control characters (codes 1 to 0x20) skipped; quotation
// marks and inner blanks are kept. kFirstSection when nothing is left. Takes argv as
// the program got it, before QApplication removes the toolkit's options.
QString SectionFromCommandLine(int argc, const char* const* argv);

}  // namespace lagwell
