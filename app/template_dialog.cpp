#include "app/template_dialog.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>
#include <utility>
#include <vector>

#include "app/box_validator.h"
#include "res/lagwell_icon.h"

namespace lagwell {

namespace {

constexpr int kIconSize = 32;

// Dialog units to pixels: a horizontal unit is a quarter of the font's
// average character width, a vertical one an eighth of its height.
struct DialogUnits {
    // The average is taken over the 52 letters and rounded to a whole pixel before any scaling: an
    // advance of 364 gives 7, and X(50) is then 50 * 7 / 4 = 87.5, rounded to 88.
    explicit DialogUnits(const QFont& font) {
        const QFontMetrics metrics(font);
        const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        averageWidth = static_cast<int>(std::lround(metrics.horizontalAdvance(alphabet) / 52.0));
        height = metrics.height();
    }
    int X(int x) const { return static_cast<int>(std::lround(x * averageWidth / 4.0)); }
    int Y(int y) const { return static_cast<int>(std::lround(y * height / 8.0)); }
    // Position and size are rounded separately, so a right edge can be a pixel off X(x + width):
    // with an average width of 7, x = 2 and width = 2 give 4 + 4 = 8, while X(4) is 7.
    QRect Rect(const ControlTemplate& c) const { return QRect(X(c.x), Y(c.y), X(c.width), Y(c.height)); }

    int averageWidth;
    int height;
};

QWidget* MakeLabel(const ControlTemplate& item, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(item.text), parent);
    // Right alignment wins when both flags are set.
    const Qt::Alignment horizontal = (item.flags & kRightAligned) ? Qt::AlignRight
                                     : (item.flags & kCentred)    ? Qt::AlignHCenter
                                                                  : Qt::AlignLeft;
    label->setAlignment(horizontal | Qt::AlignTop);
    return label;
}

QWidget* MakeIcon(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(LagwellIcon().pixmap(kIconSize, kIconSize));
    return label;
}

QWidget* MakeEdit(const ControlTemplate& item, QWidget* parent) {
    if (item.flags & kMultiLine) {
        // A line longer than the box is wrapped, and text taller than the box
        // scrolls: none is cut off.
        auto* edit = new QPlainTextEdit(QString::fromUtf8(item.text), parent);
        edit->setReadOnly(item.flags & kReadOnly);
        edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        edit->setTabChangesFocus(true);
        return edit;
    }
    auto* edit = new QLineEdit(QString::fromUtf8(item.text), parent);
    edit->setReadOnly(item.flags & kReadOnly);
    const bool numberOnly = item.flags & kNumberOnly;
    const bool fitsWidth = !(item.flags & kScrollsHorizontally);
    if (numberOnly || fitsWidth) edit->setValidator(new BoxValidator(edit, numberOnly, fitsWidth));
    return edit;
}

QWidget* MakeButton(const ControlTemplate& item, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(item.text), parent);
    // Enter is the dialog's to handle (see HandleDialogKey), not QDialog's.
    button->setAutoDefault(false);
    // HandleDialogKey does not look for the default button: plain Enter in an edit accepts the
    // dialog rather than pressing this one.
    button->setDefault(item.flags & kDefaultButton);
    return button;
}

QWidget* MakeSlider(QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setTickPosition(QSlider::NoTicks);
    return slider;
}

QWidget* MakeControl(const ControlTemplate& item, QWidget* parent) {
    switch (item.kind) {
        case ControlKind::kLabel:
            return MakeLabel(item, parent);
        case ControlKind::kIcon:
            return MakeIcon(parent);
        case ControlKind::kEdit:
            return MakeEdit(item, parent);
        case ControlKind::kButton:
            return MakeButton(item, parent);
        case ControlKind::kSlider:
            return MakeSlider(parent);
    }
    // A new kind needs its own case above, since BuildControls uses the result unchecked.
    return nullptr;
}

// The controls' area, as large as the template at least. A control that
// grows with the dialog keeps its template rectangle plus what the area has
// gained over that size.
class ControlArea : public QWidget {
public:
    ControlArea(QSize templateSize, QWidget* parent) : QWidget(parent) { setMinimumSize(templateSize); }

    void AddGrowing(QWidget* control) { m_growing.emplace_back(control, control->geometry()); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        const QSize gained = event->size() - minimumSize();
        for (const auto& [control, rect] : m_growing)
            control->setGeometry(rect.adjusted(0, 0, gained.width(), gained.height()));
    }

private:
    std::vector<std::pair<QWidget*, QRect>> m_growing;  // the controls are children of the area
};

}  // namespace

TemplateDialog::TemplateDialog(const DialogTemplate& dialogTemplate, QWidget* parent)
    : QDialog(parent), m_windowMenu(this) {
    Qt::WindowFlags flags = (dialogTemplate.resizable ? Qt::Window : Qt::Dialog) | Qt::CustomizeWindowHint |
                            Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (dialogTemplate.resizable) flags |= Qt::WindowMinimizeButtonHint;
    setWindowFlags(flags);
    setWindowTitle(QString::fromUtf8(dialogTemplate.caption));
    setSizeGripEnabled(false);

    // The templates were drawn for an 8-point font on another system; the
    // desktop's own family at 9 points reads about as large.
    QFont font = QApplication::font();
    font.setPointSize(9);
    setFont(font);
    const DialogUnits units(font);
    m_area = new ControlArea(QSize(units.X(dialogTemplate.width), units.Y(dialogTemplate.height)), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (dialogTemplate.menuBar) {
        m_menuBar = new QMenuBar(this);
        layout->setMenuBar(m_menuBar);
    }
    layout->addWidget(m_area);
    // The size is the layout's when the dialog shows: the area's, and the
    // menu bar's height once the dialog has filled it.
    if (!dialogTemplate.resizable) layout->setSizeConstraint(QLayout::SetFixedSize);
    BuildControls(dialogTemplate);

    m_windowMenu.addAction(QStringLiteral("&Restore"), this, &QWidget::showNormal);
    m_windowMenu.addAction(QStringLiteral("Mi&nimize"), this, &QWidget::showMinimized);
    m_windowMenu.addSeparator();
    m_windowMenu.addAction(QStringLiteral("&Close"), this, &QWidget::close);
}

void TemplateDialog::BuildControls(const DialogTemplate& dialogTemplate) {
    const DialogUnits units(font());
    QWidget* previousTabStop = nullptr;
    for (const ControlTemplate& item : dialogTemplate.controls) {
        QWidget* control = MakeControl(item, m_area);
        control->setObjectName(QString::fromLatin1(item.name));
        control->setGeometry(units.Rect(item));
        if (item.kind == ControlKind::kIcon) control->resize(kIconSize, kIconSize);
        if (item.flags & kGrowsWithDialog) static_cast<ControlArea*>(m_area)->AddGrowing(control);
        if (item.kind == ControlKind::kLabel || item.kind == ControlKind::kIcon) {
            control->setFocusPolicy(Qt::NoFocus);
            continue;
        }
        // Every control that can take the focus sees the dialog keys first.
        control->installEventFilter(this);
        if (item.flags & kTabStop) {
            control->setFocusPolicy(Qt::StrongFocus);
            if (previousTabStop) QWidget::setTabOrder(previousTabStop, control);
            previousTabStop = control;
        } else {
            control->setFocusPolicy(Qt::ClickFocus);
        }
    }
}

bool TemplateDialog::HandleDialogKey(QKeyEvent* event, QObject* receiver) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        auto* button = qobject_cast<QPushButton*>(receiver);
        if (!button) button = DefaultButton();
        if (button) {
            if (button->isEnabled()) button->click();
        } else if (auto* control = qobject_cast<QWidget*>(receiver)) {
            EntryFinished(control);
        }
        return true;
    }
    if (key == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        reject();
        return true;
    }
    if (key == Qt::Key_Space && modifiers == Qt::AltModifier) {
        m_windowMenu.exec(mapToGlobal(QPoint(0, 0)));
        return true;
    }
    return false;
}

QPushButton* TemplateDialog::DefaultButton() const {
    for (QPushButton* button : m_area->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        if (button->isDefault()) return button;
    return nullptr;
}

void TemplateDialog::EntryFinished(QWidget*) {}

bool TemplateDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->parent() == m_area)
        return HandleDialogKey(static_cast<QKeyEvent*>(event), watched);
    return QDialog::eventFilter(watched, event);
}

void TemplateDialog::keyPressEvent(QKeyEvent* event) {
    // A key that a control ignored travels up to here and is tested again, harmlessly, as
    // HandleDialogKey has already declined it.
    if (!HandleDialogKey(event, focusWidget())) QDialog::keyPressEvent(event);
}

void TemplateDialog::contextMenuEvent(QContextMenuEvent* event) { m_windowMenu.exec(event->globalPos()); }

}  // namespace lagwell
