#include "app/box_validator.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

namespace lagwell {

namespace {

// QLineEdit keeps this many pixels free on each side of its text.
constexpr int kTextSideMargin = 2;

bool AllDigits(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

BoxValidator::BoxValidator(QLineEdit* box, bool numberOnly, bool fitsWidth)
    : QValidator(box), m_box(box), m_numberOnly(numberOnly), m_fitsWidth(fitsWidth) {}

QValidator::State BoxValidator::validate(QString& input, int&) const {
    if (m_numberOnly && !AllDigits(input)) return Invalid;
    if (m_fitsWidth && !Fits(input)) return Invalid;
    return Acceptable;
}

// The room QLineEdit gives its text, found as it finds it when painting:
// the style's contents rectangle, less the text margins and its own side
// margins.
bool BoxValidator::Fits(const QString& text) const {
    QStyleOptionFrame option;
    option.initFrom(m_box);
    option.rect = m_box->rect();
    option.lineWidth =
        m_box->hasFrame() ? m_box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, m_box) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    const QRect contents = m_box->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &option, m_box)
                               .marginsRemoved(m_box->textMargins());
    const int room = contents.width() - 2 * kTextSideMargin;

    // The bearings of the text's own end characters, not the font's widest
    // ones, which would leave room for a single digit.
    const QFontMetrics metrics(m_box->font());
    int needed = metrics.horizontalAdvance(text) + 1;
    if (!text.isEmpty()) {
        needed += std::max(0, -metrics.leftBearing(text.front())) + std::max(0, -metrics.rightBearing(text.back()));
    }
    return needed <= room;
}

}  // namespace lagwell
