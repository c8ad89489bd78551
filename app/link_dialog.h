// LinkDialog: every value of the link, both directions side by side: a
// column "Client to remote" and a column "Remote to client", each with one
// spin box for each row of the impairments table (relay/impairments.h),
// within the row's limits, and a line for the chosen drop slots
// ("0,5-9,500"; empty: none, the drop count's burst map rules) with a line
// under it that tells why a text does not parse. The client-to-remote
// column's controls are named by the row ("jitter", "dropSlots",
// "dropSlotsError"), the other column's the same with "Back" ("jitterBack").
// Under them a line for each text row (relay/text_rows.h: the bursty loss
// model, the jitter's distribution, named "loss-gemodel", "jitter-dist"),
// which applies as soon as it holds a value of its row and otherwise
// changes nothing.
//
// "Same both ways" (sameBothWays): checked, a change in either column sets
// both directions and the other column follows; checking it while the ways
// differ makes the way back as the way out. Unchecked, a column sets only its
// own direction.
//
// Every change is in force at once, as in the main window's boxes: the run's
// impairments in force, the changed values set, set back; InForceChanged
// tells then. A slots text that does not parse changes nothing.
//
// Window thread only. Not modal: a child window of the main window, which
// owns both it and the run handed in.
#pragma once

#include <QDialog>
#include <array>

#include "relay/impairments.h"
#include "relay/text_rows.h"
#include "run/run.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace lagwell {

class LinkDialog : public QDialog {
    Q_OBJECT

public:
    LinkDialog(Run& run, QWidget* parent);

    // Fills both columns with the values in force, without setting them
    // again, and checks "Same both ways" when the ways are alike; a slots
    // error shown before is cleared.
    void ShowInForce();

signals:
    // The dialog set values in force; `before` are the ones it replaced.
    void InForceChanged(const Impairments& before);

private:
    // The controls of one direction.
    struct Column {
        std::array<QSpinBox*, kImpairmentRows.size()> numbers{};  // in the table's order
        QLineEdit* dropSlots = nullptr;
        QLabel* slotsError = nullptr;                      // empty when the text parses
        std::array<QLineEdit*, kTextRows.size()> texts{};  // the text rows', in their table's order
    };

    void AddColumn(Direction direction, QGridLayout* grid, int gridColumn);
    Column& ColumnOf(Direction direction) { return m_columns[direction == Direction::kL2r ? 0 : 1]; }
    void OnNumberChanged(Direction direction, std::size_t row, int value);
    void OnSlotsChanged(Direction direction);
    void OnTextChanged(Direction direction, std::size_t row, const QString& text);
    void OnSameToggled(bool checked);
    void SetInForce(const Impairments& impairments);
    void GrowToFit();

    Run& m_run;
    std::array<Column, 2> m_columns;  // in kDirections' order
    QCheckBox* const m_same;          // named "sameBothWays"
};

}  // namespace lagwell
