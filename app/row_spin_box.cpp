#include "app/row_spin_box.h"

namespace lagwell {

RowSpinBox::RowSpinBox(const ImpairmentRow& row, QWidget* parent) : QSpinBox(parent), m_row(row) {
    setRange(row.low, row.high);
}

QString RowSpinBox::textFromValue(int value) const {
    return m_row.decimals == 0 ? QSpinBox::textFromValue(value) : QString::fromStdString(RowValueText(m_row, value));
}

int RowSpinBox::valueFromText(const QString& text) const {
    if (m_row.decimals == 0) return QSpinBox::valueFromText(text);
    return ParseRowValue(m_row, text.trimmed().toStdString()).value_or(value());
}

QValidator::State RowSpinBox::validate(QString& text, int& pos) const {
    if (m_row.decimals > 0) {
        const std::string typed = text.trimmed().toStdString();
        if (ParseRowValue(m_row, typed)) return QValidator::Acceptable;
        // Digits with a point not yet followed by its decimals.
        const bool unfinished =
            typed.empty() || (typed.back() == '.' && ParseRowValue(m_row, typed.substr(0, typed.size() - 1)));
        return unfinished ? QValidator::Intermediate : QValidator::Invalid;
    }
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
