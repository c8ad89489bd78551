// Dialogs built from templates (platform/resources.h), and the controls the
// program binds to their objects. Window thread only.
//
// Keyboard, as on Windows: Enter on a push button presses it; Enter anywhere
// else sends WM_COMMAND IDOK; Escape and the close box send IDCANCEL. CDialog
// maps IDOK to OnOK (UpdateData, then EndDialog(IDOK)) and IDCANCEL to
// OnCancel (EndDialog(IDCANCEL)). Ending a dialog destroys its window, which
// dispatches WM_DESTROY before the window goes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/wnd.h"

using INT_PTR = std::intptr_t;

class CDataExchange {
public:
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
};

// Binds a control object to the dialog's control nIDC: afterwards the object
// drives that control and CWnd::FromHandle of the control gives the object.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Creates the window, sends WM_INITDIALOG (OnInitDialog), shows it and
    // runs a loop until EndDialog; then destroys the window and returns the
    // code given to EndDialog. -1 when the template is unknown.
    virtual INT_PTR DoModal();

    // Modeless: creates the window and runs OnInitDialog, without a loop of
    // its own (tests and the headless front end pump messages themselves).
    // EndDialog then only records the result in m_nModalResult.
    BOOL Create(CWnd* pParentWnd = nullptr);
    // Sends WM_DESTROY through the message map, then the window goes.
    BOOL DestroyWindow();

    // Ends a modal dialog once the current message has been handled.
    void EndDialog(int nResult);
    int m_nModalResult = -1;  // set by EndDialog; -1 until then

    virtual BOOL OnInitDialog();  // UpdateData(FALSE); TRUE: focus to the first tab stop
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual void OnOK();
    virtual void OnCancel();
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

private:
    UINT m_nIDTemplate;
    bool m_bModalLoop = false;
    friend class WindowHost;
};

class CDialogEx : public CDialog {
public:
    using CDialog::CDialog;

protected:
    DECLARE_MESSAGE_MAP()
};

// Controls. Their text and enabled state go through CWnd.
class CEdit : public CWnd {};
class CButton : public CWnd {};

class CSliderCtrl : public CWnd {
public:
    // TBM_SETRANGEMIN then TBM_SETRANGEMAX.
    void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE);
    int GetPos() const;          // TBM_GETPOS
    void SetPos(int nPos);       // TBM_SETPOS: limited to the range; raises no WM_HSCROLL
};

// The window menu's items; command items are sent as WM_SYSCOMMAND.
class CMenu {
public:
    struct Item {
        UINT flags;
        UINT_PTR id;
        CString text;
    };
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCWSTR lpszNewItem = nullptr);
    int GetMenuItemCount() const { return static_cast<int>(m_items.size()); }
    const Item& GetItem(int index) const { return m_items[static_cast<size_t>(index)]; }

private:
    std::vector<Item> m_items;
};
