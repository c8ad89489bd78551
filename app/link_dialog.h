// LinkDialog: the link's values beyond the delay and the drop count, which
// have their boxes in the main window: one spin box for each other row of
// the impairments table (relay/impairments.h), within the row's limits, and
// a line for the chosen drop slots ("0,5-9,500"; empty: none, the drop
// count's burst map rules), and a line for each text row (relay/text_rows.h:
// the bursty loss model, the jitter's distribution), which applies as soon
// as it holds a value of its row and otherwise changes nothing.
//
// Every change is in force at once, as in the main window's boxes: the run's
// impairments in force, that one value changed, set back. A slots text that
// does not parse changes nothing; the line under it tells why.
//
// Window thread only. Not modal: a child window of the main window, which
// owns both it and the run handed in.
#pragma once

#include <QDialog>
#include <utility>
#include <vector>

#include "relay/impairments.h"
#include "relay/text_rows.h"
#include "run/run.h"

class QLabel;
class QLineEdit;
class QSpinBox;

namespace lagwell {

class LinkDialog : public QDialog {
    Q_OBJECT

public:
    LinkDialog(Run& run, QWidget* parent);

    // Fills the controls with the values in force, without setting them
    // again; a slots error shown before is cleared.
    void ShowInForce();

private:
    void OnNumberChanged(const ImpairmentRow& row, int value);
    void OnSlotsChanged();
    void OnTextChanged(const TextRow& row, const QString& text);

    Run& m_run;
    // The spin boxes by row, in the table's order; named by the row's name.
    std::vector<std::pair<const ImpairmentRow*, QSpinBox*>> m_numbers;
    QLineEdit* const m_slots;    // named "dropSlots"
    QLabel* const m_slotsError;  // named "dropSlotsError"; empty when the text parses
    // The text rows' lines, in the table's order; named by the row's name.
    std::vector<std::pair<const TextRow*, QLineEdit*>> m_texts;
};

}  // namespace lagwell
