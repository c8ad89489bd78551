// What a single-line text box takes from the keyboard (and the clipboard):
// with number-only, text of ASCII digits alone; without horizontal scrolling,
// text that fits the box's width, so a full box refuses more characters.
// Text set by code is not checked. Window thread only.
#pragma once

#include <QValidator>

class QLineEdit;

namespace lagwell {

class BoxValidator : public QValidator {
    Q_OBJECT

public:
    // box owns the validator and must be the box it is set on.
    BoxValidator(QLineEdit* box, bool numberOnly, bool fitsWidth);

    State validate(QString& input, int& position) const override;

private:
    bool Fits(const QString& text) const;

    QLineEdit* const m_box;
    const bool m_numberOnly;
    const bool m_fitsWidth;
};

}  // namespace lagwell
