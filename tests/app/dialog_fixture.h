// A real control window on the offscreen platform, with the program's
// resources, a settings file of its own and message boxes recorded and
// answered instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "app/LagwellDlg.h"
#include "platform/app.h"
#include "platform/message_box.h"
#include "platform/message_pump.h"
#include "res/lagwell_resources.h"

class DialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!AfxGetApp()) {
            static CWinApp app(L"lagwell-apptest");
            app.SetRegistryKey(L"Marlpit-Works");
        }
        RegisterLagwellResources();
    }

    void SetUp() override {
        std::remove(ToUtf8(AfxGetApp()->GetProfileFilePath()).c_str());
        SetMessageBoxHandler([this](const MessageBoxRecord& box) {
            boxes.push_back(box);
            return IDOK;
        });
    }

    void TearDown() override {
        if (dlg && dlg->m_hWnd) dlg->DestroyWindow();
        dlg.reset();
        SetMessageBoxHandler({});
    }

    // Opens the window on a section, as the program does at start-up.
    CLagwellDlg& Open(const wchar_t* section = L"#1") {
        dlg = std::make_unique<CLagwellDlg>(section);
        EXPECT_TRUE(dlg->Create());
        return *dlg;
    }

    CString Text(CWnd& box) const {
        CString text;
        box.GetWindowText(text);
        return text;
    }

    void Click(int id) {
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                         reinterpret_cast<LPARAM>(dlg->GetDlgItem(id)->m_hWnd));
    }

    void KillFocus(int id) {
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), EN_KILLFOCUS),
                         reinterpret_cast<LPARAM>(dlg->GetDlgItem(id)->m_hWnd));
    }

    // Points both addresses at this host, as every test must before START.
    void UseLoopback(int localPort, int remotePort) {
        CString text;
        dlg->m_editLocalIP.SetWindowText(L"127.0.0.1");
        text.Format(L"%d", localPort);
        dlg->m_editLocalPort.SetWindowText(text);
        dlg->m_editRemoteIP.SetWindowText(L"127.0.0.1");
        text.Format(L"%d", remotePort);
        dlg->m_editRemotePort.SetWindowText(text);
    }

    std::unique_ptr<CLagwellDlg> dlg;
    std::vector<MessageBoxRecord> boxes;
};
