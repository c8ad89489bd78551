// CLagwellApp: the application object. Its whole life is one modal dialog.
#pragma once

#include "platform/app.h"

class CLagwellApp : public CWinApp {
public:
    using CWinApp::CWinApp;
    // Runs the control window for the section named by the command line and
    // returns FALSE once it has ended.
    BOOL InitInstance() override;
};

// The section named by a command-line tail: the whole tail, or "#1" when it
// is empty.
CString SectionFromCommandLine(LPCWSTR lpCmdLine);
