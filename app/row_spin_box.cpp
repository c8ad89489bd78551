#include "app/row_spin_box.h"

namespace lagwell {

RowSpinBox::RowSpinBox(const ImpairmentRow& row, QWidget* parent) : QSpinBox(parent), m_row(row) {
    setRange(row.low, row.high);
}

QValidator::State RowSpinBox::validate(QString& text, int& pos) const {
    const QValidator::State state = QSpinBox::validate(text, pos);
    if (state == QValidator::Acceptable && BetweenOffAndOn(valueFromText(text))) return QValidator::Intermediate;
    return state;
}

void RowSpinBox::fixup(QString& text) const {
    if (BetweenOffAndOn(valueFromText(text))) {
        text = textFromValue(m_row.leastOn);
    } else {
        QSpinBox::fixup(text);
    }
}

void RowSpinBox::stepBy(int steps) {
    const long long target = static_cast<long long>(value()) + static_cast<long long>(steps) * singleStep();
    if (BetweenOffAndOn(target)) {
        setValue(steps > 0 ? m_row.leastOn : m_row.low);
    } else {
        QSpinBox::stepBy(steps);
    }
}

}  // namespace lagwell
