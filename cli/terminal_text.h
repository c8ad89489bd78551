// A text from the settings file as one cell of a table on a terminal. A
// section name or an address may hold anything: written raw, an ESC starts
// a sequence that recolours or moves the terminal, a CR or LF breaks the
// row, a bidirectional control reorders it, and a long one pads every row.
#pragma once

#include <QString>
#include <QStringView>

namespace lagwell {

struct TerminalCell {
    QString text;   // what to write
    int width = 0;  // the columns it takes
};

// text as a cell of at most maxWidth columns (maxWidth > 3):
// - a character that moves the cursor, drives the terminal or reorders the
//   line is written as an escape: \t, \n, \r, \xHH for the other C0 and C1
//   controls and DEL, \uHHHH for the line and paragraph separators, the
//   bidirectional controls and a lone surrogate. A backslash stays as it
//   is: the cell is for the eye; lagwell-cli --list --json gives each name
//   exactly;
// - a character takes the columns a UTF-8 terminal gives it (glibc's
//   C.UTF-8, whatever the user's locale): 2 for East Asian wide characters
//   and emoji, 0 for combining marks and joiners, 1 for the rest and for
//   escapes' characters; 1 for every character where the system lacks
//   C.UTF-8;
// - a text wider than maxWidth, or longer than 8 UTF-16 units a column
//   (zero-width characters take no column but are written), keeps what fits
//   in maxWidth - 3 columns and ends in "...".
// Thread-safe.
TerminalCell ToTerminalCell(QStringView text, int maxWidth);

}  // namespace lagwell
