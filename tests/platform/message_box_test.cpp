// Message boxes: the handler sees the resolved caption; a real box runs a
// nested loop in which timers and posted messages keep being handled.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <optional>
#include <thread>

#include "platform/app.h"
#include "platform/message_pump.h"
#include "platform/system.h"
#include "support/dialog_fixture.h"

namespace {

using MessageBoxTest = DialogFixture;

TEST_F(MessageBoxTest, TheHandlerGetsTheBoxAndAnswersIt) {
    struct Case {
        const wchar_t* appName;  // null: no application object
        const wchar_t* caption;
        const wchar_t* shown;
    };
    const Case cases[] = {
        {nullptr, nullptr, L"Lagwell"},
        {L"TestApp", nullptr, L"TestApp"},
        {L"TestApp", L"Own caption", L"Own caption"},
    };
    for (const Case& c : cases) {
        std::optional<CWinApp> app;
        if (c.appName) app.emplace(c.appName);
        std::vector<MessageBoxRecord> boxes;
        SetMessageBoxHandler([&](const MessageBoxRecord& r) {
            boxes.push_back(r);
            return IDNO;
        });
        EXPECT_EQ(dlg.MessageBox(L"Really?", c.caption, MB_YESNO | MB_ICONWARNING), IDNO);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].owner, dlg.m_hWnd);
        EXPECT_EQ(boxes[0].text, L"Really?");
        EXPECT_EQ(boxes[0].caption, c.shown);
        EXPECT_EQ(boxes[0].type, MB_YESNO | MB_ICONWARNING);
    }
    SetMessageBoxHandler({});
}

// With no handler a real QMessageBox opens from a posted message's handler;
// while it is open, a timer ticks and another thread's posts are handled.
TEST_F(MessageBoxTest, ARealBoxKeepsTimersAndPostedMessagesFlowing) {
    constexpr DWORD kOpenMs = 1500;
    bool boxOpen = false;
    int answer = 0;
    int timersWhileOpen = 0;
    int postsWhileOpen = 0;
    QString boxText;
    dlg.onEvent = [&](const CTestDlg::Event& e) {
        if (e.message == WM_TIMER && boxOpen) ++timersWhileOpen;
        if (e.message == WM_TEST_POSTED && e.wParam == 2 && boxOpen) ++postsWhileOpen;
        if (e.message == WM_TEST_POSTED && e.wParam == 1) {
            boxOpen = true;
            answer = dlg.MessageBox(L"Hello from a handler", nullptr, MB_OKCANCEL | MB_ICONINFORMATION);
            boxOpen = false;
        }
    };
    QTimer::singleShot(kOpenMs, W(dlg), [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        boxText = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    ASSERT_EQ(dlg.SetTimer(1, 50, nullptr), 1u);
    const HWND window = dlg.m_hWnd;
    std::atomic<bool> stop{false};
    std::thread poster([&] {
        // Bounded: at most 200 posts, one every 10 ms.
        for (int i = 0; i < 200 && !stop; ++i) {
            PostMessageW(window, WM_TEST_POSTED, 2, 0);
            Sleep(10);
        }
    });
    ASSERT_TRUE(dlg.PostMessage(WM_TEST_POSTED, 1, 0));
    const bool closed = PumpMessagesUntil([&] { return answer != 0; }, kOpenMs + 5000);
    stop = true;
    poster.join();
    ASSERT_TRUE(closed) << "the box was not closed";
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(boxText, QStringLiteral("Hello from a handler"));
    EXPECT_GE(timersWhileOpen, 10);
    EXPECT_GE(postsWhileOpen, 10);
}

}  // namespace
