// The control window run unshown: the very same dialog, which also hands
// every report it makes to the headless front end. Window thread only.
#pragma once

#include <functional>

#include "app/LagwellDlg.h"

class CHeadlessDlg : public CLagwellDlg {
public:
    using ReportSink = std::function<void(const CString& report)>;
    CHeadlessDlg(CString strSection, ReportSink onReport);

    // The window's own timer handling (the report), then the report goes out.
    void OnTimer(UINT_PTR nIDEvent);

    // What a user's hands would do: type into a box, press a button.
    void Type(int nIDBox, const CString& text);
    void Press(int nIDButton);

private:
    ReportSink m_onReport;
    DECLARE_MESSAGE_MAP()
};
