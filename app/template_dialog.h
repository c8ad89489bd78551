// A dialog built from a template (res/dialog_template.h), with the keys and
// the window menu every dialog of the program shares. Window thread only.
//
// The template's controls lie in an area of the template's size, below the
// menu bar when the template has one; the area is the dialog's smallest
// size, and a control that grows with the dialog takes what it gains.
//
// Keys, whichever control has the focus: Enter on an enabled push button
// presses it; Enter anywhere else presses the dialog's default button when
// it has one, and otherwise ends the entry in that control (EntryFinished)
// while the dialog stays open. Escape and the close box reject the dialog.
// Alt+Space opens the window menu, as does a right click on the dialog's
// background.
#pragma once

#include <QDialog>
#include <QMenu>

#include "res/dialog_template.h"

class QMenuBar;
class QPushButton;

namespace lagwell {

class TemplateDialog : public QDialog {
    Q_OBJECT

public:
    explicit TemplateDialog(const DialogTemplate& dialogTemplate, QWidget* parent = nullptr);

    // The control of that name in the template; null when there is none or
    // it is of another type.
    template <class Widget>
    Widget* Control(const char* name) const {
        return m_area->findChild<Widget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    }

    // Restore, Minimize, a separator and Close; a dialog may append its own
    // items.
    QMenu& WindowMenu() { return m_windowMenu; }
    // Empty until the dialog fills it; null when the template has none.
    QMenuBar* MenuBar() const { return m_menuBar; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Enter in a control that is no push button, in a dialog without a
    // default button. Does nothing here.
    virtual void EntryFinished(QWidget* control);

private:
    void BuildControls(const DialogTemplate& dialogTemplate);
    bool HandleDialogKey(QKeyEvent* event, QObject* receiver);
    QPushButton* DefaultButton() const;

    QMenu m_windowMenu;
    QMenuBar* m_menuBar = nullptr;  // a child, laid out above the area
    QWidget* m_area = nullptr;      // a child, the parent of every control
};

}  // namespace lagwell
