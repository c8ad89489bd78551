// A dialog's window: the top-level widget built from a template, its
// controls, their notifications to the dialog, the dialog keys, the window
// menu and the destroy sequence. Window thread only.
//
// Every callback captures a window handle and looks the host up when it runs
// (see window_host.h), so callbacks after a destroy do nothing.
#include <QAbstractSlider>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QTimer>
#include <cmath>
#include <memory>
#include <string_view>

#include "platform/resources.h"
#include "platform/window_host.h"

namespace {

// Trackbar notification codes, for the low word of WM_HSCROLL's wParam.
constexpr WORD TB_LINEUP = 0;
constexpr WORD TB_LINEDOWN = 1;
constexpr WORD TB_PAGEUP = 2;
constexpr WORD TB_PAGEDOWN = 3;
constexpr WORD TB_TOP = 6;
constexpr WORD TB_BOTTOM = 7;

constexpr int kLargeIconSize = 32;

WORD TrackbarCode(int action) {
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            return TB_LINEDOWN;
        case QAbstractSlider::SliderSingleStepSub:
            return TB_LINEUP;
        case QAbstractSlider::SliderPageStepAdd:
            return TB_PAGEDOWN;
        case QAbstractSlider::SliderPageStepSub:
            return TB_PAGEUP;
        case QAbstractSlider::SliderToMinimum:
            return TB_TOP;
        case QAbstractSlider::SliderToMaximum:
            return TB_BOTTOM;
        default:
            return static_cast<WORD>(SB_THUMBTRACK);
    }
}

void SendCommand(HWND dialog, int id) {
    DispatchToWindow(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
}

// The top-level widget of a dialog. A plain QWidget rather than a QDialog:
// QDialog's own default-button and Escape handling would compete with the
// dialog keys, which go through the message map here.
class DialogWidget : public QWidget {
public:
    DialogWidget(Qt::WindowFlags flags) : QWidget(nullptr, flags) {}
    HWND window = nullptr;

    // Enter, Escape and Alt+Space for the dialog, whichever control has the
    // focus (the key's receiver).
    bool HandleDialogKey(QKeyEvent* e, QObject* receiver) {
        const auto mods = e->modifiers() & ~Qt::KeypadModifier;
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
            if (auto* button = qobject_cast<QPushButton*>(receiver); button && button->isEnabled()) {
                button->click();
            } else {
                SendCommand(window, IDOK);
            }
            return true;
        }
        if (e->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
            SendCommand(window, IDCANCEL);
            return true;
        }
        if (e->key() == Qt::Key_Space && mods == Qt::AltModifier) {
            if (WindowHost* host = HostOf(window)) {
                const QPoint at = mapToGlobal(QPoint(0, 0));
                ShowWindowMenu(host, at.x(), at.y());
            }
            return true;
        }
        return false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) return HandleDialogKey(static_cast<QKeyEvent*>(e), watched);
        if (e->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason) {
            // A menu popping up takes no focus from an edit control.
            if (WindowHost* host = HostOf(HandleOfWidget(qobject_cast<QWidget*>(watched))))
                NotifyDialog(*host, EN_KILLFOCUS);
        }
        return false;
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (!HandleDialogKey(e, focusWidget())) QWidget::keyPressEvent(e);
    }
    void closeEvent(QCloseEvent* e) override {
        // The close box asks the dialog (WM_CLOSE, which CDialog turns into
        // IDCANCEL); the window goes only when the dialog destroys it.
        if (!HostOf(window)) return;
        e->ignore();
        DispatchToWindow(window, WM_CLOSE, 0, 0);
    }
    void paintEvent(QPaintEvent*) override { DispatchPaint(this, window); }
    void contextMenuEvent(QContextMenuEvent* e) override {
        if (WindowHost* host = HostOf(window)) ShowWindowMenu(host, e->globalPos().x(), e->globalPos().y());
    }
};

// Dialog units to pixels with the dialog font's average character size.
struct DialogUnits {
    int avgWidth;
    int height;
    int X(int x) const { return static_cast<int>(std::lround(x * avgWidth / 4.0)); }
    int Y(int y) const { return static_cast<int>(std::lround(y * height / 8.0)); }
};

DialogUnits UnitsOf(const QFont& font) {
    const QFontMetrics fm(font);
    const int width = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {static_cast<int>(std::lround(width / 52.0)), fm.height()};
}

QWidget* MakeStatic(const DialogItemTemplate& item, QWidget* parent) {
    auto* label = new QLabel(parent);
    const DWORD type = item.style & 0x0F;
    if (type == SS_ICON) {
        const UINT iconId = static_cast<UINT>(QString::fromWCharArray(item.text).toUInt());
        if (const QIcon* icon = IconOf(LoadIconResource(iconId)))
            label->setPixmap(icon->pixmap(kLargeIconSize, kLargeIconSize));
        return label;
    }
    label->setText(QString::fromWCharArray(item.text));
    const Qt::Alignment horizontal = type == SS_RIGHT    ? Qt::AlignRight
                                     : type == SS_CENTER ? Qt::AlignHCenter
                                                         : Qt::AlignLeft;
    label->setAlignment(horizontal | Qt::AlignTop);
    return label;
}

QWidget* MakeEdit(const DialogItemTemplate& item, QWidget* parent, HWND window, ControlKind& kind) {
    if (item.style & ES_MULTILINE) {
        kind = ControlKind::MultiLineEdit;
        auto* edit = new QPlainTextEdit(QString::fromWCharArray(item.text), parent);
        edit->setReadOnly(item.style & ES_READONLY);
        edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setTabChangesFocus(true);
        if (!(item.style & WS_BORDER)) edit->setFrameShape(QFrame::NoFrame);
        QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [window] {
            if (WindowHost* host = HostOf(window); host && !host->codeChange) NotifyDialog(*host, EN_CHANGE);
        });
        return edit;
    }
    kind = ControlKind::Edit;
    auto* edit = new QLineEdit(QString::fromWCharArray(item.text), parent);
    edit->setReadOnly(item.style & ES_READONLY);
    edit->setFrame(item.style & WS_BORDER);
    if (item.style & ES_NUMBER)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    QObject::connect(edit, &QLineEdit::textChanged, edit, [window] {
        if (WindowHost* host = HostOf(window)) NotifyDialog(*host, EN_CHANGE);
    });
    return edit;
}

QWidget* MakeButton(const DialogItemTemplate& item, QWidget* parent, HWND window) {
    auto* button = new QPushButton(QString::fromWCharArray(item.text), parent);
    button->setAutoDefault(false);
    button->setDefault((item.style & 0x0F) == BS_DEFPUSHBUTTON);
    QObject::connect(button, &QPushButton::clicked, button, [window] {
        if (WindowHost* host = HostOf(window)) NotifyDialog(*host, BN_CLICKED);
    });
    return button;
}

void SendScroll(HWND window, WORD code, int position) {
    WindowHost* host = HostOf(window);
    if (!host || host->codeChange || !host->dialog) return;
    DispatchToWindow(host->dialog->handle, WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(position)),
                     reinterpret_cast<LPARAM>(window));
}

// Every move by the user raises WM_HSCROLL: the code names the action
// (SB_THUMBTRACK while the thumb is dragged), and releasing the thumb adds
// SB_ENDSCROLL. Moves made by code are flagged by codeChange and raise none.
QWidget* MakeSlider(QWidget* parent, HWND window) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setTickPosition(QSlider::NoTicks);
    slider->setRange(0, 100);
    slider->setPageStep(20);
    auto lastAction = std::make_shared<WORD>(static_cast<WORD>(SB_THUMBTRACK));
    QObject::connect(slider, &QAbstractSlider::actionTriggered, slider,
                     [lastAction](int action) { *lastAction = TrackbarCode(action); });
    QObject::connect(slider, &QAbstractSlider::valueChanged, slider, [window, slider, lastAction](int value) {
        SendScroll(window, slider->isSliderDown() ? static_cast<WORD>(SB_THUMBTRACK) : *lastAction, value);
    });
    QObject::connect(slider, &QAbstractSlider::sliderReleased, slider,
                     [window, slider] { SendScroll(window, static_cast<WORD>(SB_ENDSCROLL), slider->value()); });
    return slider;
}

Qt::WindowFlags FlagsOf(DWORD style) {
    // A dialog that can be minimised is an application's main window.
    Qt::WindowFlags flags = (style & WS_MINIMIZEBOX) ? Qt::Window : Qt::Dialog;
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    return flags;
}

}  // namespace

WindowHost* CreateDialogHost(const DialogTemplate& dialogTemplate, CDialog* dialog) {
    auto* host = new WindowHost;
    auto* widget = new DialogWidget(FlagsOf(dialogTemplate.style));
    host->kind = ControlKind::Dialog;
    host->widget = widget;
    host->object = dialog;
    widget->window = RegisterHost(host);
    TagWidget(widget, host->handle);
    dialog->m_hWnd = host->handle;
    ResetWindowMenu(host->windowMenu);

    // Templates name "MS Shell Dlg" 8 pt, which Linux does not have: the
    // desktop's own family at 9 pt reads about as large.
    QFont font = QApplication::font();
    font.setPointSize(9);
    widget->setFont(font);
    const DialogUnits units = UnitsOf(font);
    widget->setWindowTitle(QString::fromWCharArray(dialogTemplate.caption ? dialogTemplate.caption : L""));
    widget->resize(units.X(dialogTemplate.cx), units.Y(dialogTemplate.cy));
    if (!(dialogTemplate.style & WS_THICKFRAME)) widget->setFixedSize(widget->size());

    QWidget* previousTabStop = nullptr;
    QLabel* pendingBuddy = nullptr;
    for (const DialogItemTemplate& item : dialogTemplate.items) {
        auto control = std::make_unique<WindowHost>();
        control->id = item.id;
        control->dialog = host;
        const std::wstring_view cls = item.windowClass;
        // The callbacks made with the widget need the handle first.
        QWidget* made = nullptr;
        const HWND window = RegisterHost(control.get());
        if (cls == WC_STATIC) {
            control->kind = ControlKind::Static;
            made = MakeStatic(item, widget);
        } else if (cls == WC_EDIT) {
            made = MakeEdit(item, widget, window, control->kind);
        } else if (cls == WC_BUTTON) {
            control->kind = ControlKind::Button;
            made = MakeButton(item, widget, window);
        } else {
            control->kind = ControlKind::Slider;
            made = MakeSlider(widget, window);
        }
        control->widget = made;
        TagWidget(made, window);
        made->setFont(font);
        made->setGeometry(units.X(item.x), units.Y(item.y), units.X(item.cx), units.Y(item.cy));
        if (control->kind == ControlKind::Static && (item.style & 0x0F) == SS_ICON)
            made->resize(kLargeIconSize, kLargeIconSize);

        if (control->kind != ControlKind::Static) {
            // A static text's mnemonic moves the focus to the control after it.
            if (pendingBuddy) pendingBuddy->setBuddy(made);
            made->installEventFilter(widget);
            if (item.style & WS_TABSTOP) {
                made->setFocusPolicy(Qt::StrongFocus);
                if (previousTabStop) QWidget::setTabOrder(previousTabStop, made);
                previousTabStop = made;
            } else {
                made->setFocusPolicy(Qt::ClickFocus);
            }
            pendingBuddy = nullptr;
        } else {
            made->setFocusPolicy(Qt::NoFocus);
            const bool hasMnemonic = !(item.style & SS_NOPREFIX) && (item.style & 0x0F) != SS_ICON &&
                                     QString::fromWCharArray(item.text).contains(QLatin1Char('&'));
            pendingBuddy = hasMnemonic ? static_cast<QLabel*>(made) : nullptr;
        }
        host->controls.push_back(std::move(control));
    }
    return host;
}

void FocusFirstTabStop(WindowHost* host) {
    if (!host) return;
    for (auto& control : host->controls) {
        if (control->widget->focusPolicy() == Qt::StrongFocus && control->widget->isEnabled()) {
            control->widget->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void DestroyDialogHost(WindowHost* host, bool sendDestroy) {
    if (!host || host->destroying) return;
    host->destroying = true;
    const HWND window = host->handle;
    if (sendDestroy) DispatchToWindow(window, WM_DESTROY, 0, 0);

    for (auto& [id, timer] : host->timers) timer->stop();
    if (host->modalLoop) host->modalLoop->exit();
    for (auto& control : host->controls) {
        UnregisterHost(control.get());
        if (control->object) control->object->m_hWnd = nullptr;
        if (control->ownedObject) control->ownedObject->m_hWnd = nullptr;
        for (auto& [id, timer] : control->timers) timer->stop();
    }
    UnregisterHost(host);
    if (host->object) host->object->m_hWnd = nullptr;

    // Inside a toolkit callback one of these widgets may be the sender, so
    // the event loop deletes them once that callback has returned.
    QWidget* widget = host->widget;
    widget->hide();
    if (DispatchScope::Active()) {
        widget->deleteLater();
    } else {
        delete widget;
    }
    delete host;
}

void ResetWindowMenu(CMenu& menu) {
    menu = CMenu();
    menu.AppendMenu(MF_STRING, SC_RESTORE, L"&Restore");
    menu.AppendMenu(MF_STRING, SC_MINIMIZE, L"Mi&nimize");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, SC_CLOSE, L"&Close");
}

void ShowWindowMenu(WindowHost* host, int globalX, int globalY) {
    const HWND window = host->handle;
    // No parent: the window may be destroyed while the menu is open.
    QMenu menu;
    for (int i = 0; i < host->windowMenu.GetMenuItemCount(); ++i) {
        const CMenu::Item& item = host->windowMenu.GetItem(i);
        if (item.flags & MF_SEPARATOR) {
            menu.addSeparator();
        } else {
            menu.addAction(QString::fromStdWString(item.text.str()))->setData(QVariant::fromValue(item.id));
        }
    }
    QAction* chosen = menu.exec(QPoint(globalX, globalY));
    if (chosen) DispatchToWindow(window, WM_SYSCOMMAND, chosen->data().value<UINT_PTR>(), 0);
}
