// RowSpinBox: a spin box over one row of the impairments table
// (relay/impairments.h), low..high, that never holds a value between off and
// the least value on (a rate of 1..7 kbit/s). Typed, such a value is
// unfinished text that applies nothing (typing on to "10" is fine), made the
// least value on when the box is left or Enter pressed; a step up from off
// goes to the least value on, a step down from it back to off. A row with
// decimals holds its value times 10^decimals and shows it in its units
// ("2.5" for 2500), as the flags take it.
//
// Window thread only.
#pragma once

#include <QSpinBox>

#include "relay/impairments.h"

namespace lagwell {

class RowSpinBox : public QSpinBox {
public:
    // The row is one of kImpairmentRows, which outlive every box.
    RowSpinBox(const ImpairmentRow& row, QWidget* parent);

protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;
    void stepBy(int steps) override;

private:
    bool BetweenOffAndOn(long long value) const { return value > m_row.low && value < m_row.leastOn; }

    const ImpairmentRow& m_row;
};

}  // namespace lagwell
