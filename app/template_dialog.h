// A dialog built from a template (res/dialog_template.h), with the keys and
// the window menu every dialog of the program shares. Window thread only.
//
// Keys, whichever control has the focus: Enter on an enabled push button
// presses it, Enter anywhere else accepts the dialog; Escape and the close
// box reject it; Alt+Space opens the window menu, as does a right click on
// the dialog's background.
#pragma once

#include <QDialog>
#include <QMenu>

#include "res/dialog_template.h"

namespace lagwell {

class TemplateDialog : public QDialog {
    Q_OBJECT

public:
    explicit TemplateDialog(const DialogTemplate& dialogTemplate, QWidget* parent = nullptr);

    // The control of that name in the template; null when there is none or
    // it is of another type.
    template <class Widget>
    Widget* Control(const char* name) const {
        return findChild<Widget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    }

    // Restore, Minimize, a separator and Close; a dialog may append its own
    // items.
    QMenu& WindowMenu() { return m_windowMenu; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void BuildControls(const DialogTemplate& dialogTemplate);
    bool HandleDialogKey(QKeyEvent* event, QObject* receiver);

    QMenu m_windowMenu;
};

}  // namespace lagwell
