// The window tests' fixture: the real window on a settings section, in a
// fresh settings file, shown on Qt's offscreen platform.
//
// Message boxes are the window's real modal QMessageBoxes: a watch timer,
// which keeps firing inside a box's own loop, records each box (caption,
// text, icon) when it shows and answers it after boxOpenMs, with `answer`
// where the box has that button and with OK where it has not (a question
// is answered Yes unless the test says otherwise). So a handler
// that shows a box returns once the box is answered, and the test sees the
// box in `boxes`.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "app/relay_window.h"
#include "settings/section_store.h"

namespace lagwell {

namespace testsupport {

struct ShownBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon;
};

// Presses a button as the user does: a mouse click, which a disabled button
// ignores.
inline void Click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

class DialogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        QFile::remove(SectionStore().FilePath());
        m_boxWatch.setInterval(5);
        QObject::connect(&m_boxWatch, &QTimer::timeout, &m_boxWatch, [this] { AnswerBoxes(); });
        m_boxWatch.start();
    }

    void TearDown() override {
        window.reset();
        m_boxWatch.stop();
    }

    // Opens the window on a section, as the program does at start-up.
    RelayWindow& Open(const QString& section = QStringLiteral("#1")) {
        window = std::make_unique<RelayWindow>(system, section);
        window->show();
        return *window;
    }

    // A control of the open window by its template name.
    template <class Widget = QLineEdit>
    Widget* Control(const char* name) const {
        Widget* widget = window->Control<Widget>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QString Text(const char* box) const { return Control(box)->text(); }
    // Text set by code, which the window handles as it handles typed text.
    void SetText(const char* box, const QString& text) { Control(box)->setText(text); }
    void Click(const char* button) { testsupport::Click(Control<QPushButton>(button)); }
    bool Enabled(const char* button) const { return Control<QPushButton>(button)->isEnabled(); }

    // Points both addresses at this host, as every test must before START.
    void UseLoopback(int localPort, int remotePort) {
        SetText("localAddress", QStringLiteral("127.0.0.1"));
        SetText("localPort", QString::number(localPort));
        SetText("remoteAddress", QStringLiteral("127.0.0.1"));
        SetText("remotePort", QString::number(remotePort));
    }

    // Runs the event loop until done() holds or timeoutMs have passed.
    static bool WaitFor(const std::function<bool()>& done, int timeoutMs) { return QTest::qWaitFor(done, timeoutMs); }

    bool HasBox(const QString& text) const {
        for (const ShownBox& box : boxes)
            if (box.text == text) return true;
        return false;
    }

    System system;  // the seam of the window's process; outlives the window
    std::unique_ptr<RelayWindow> window;
    std::vector<ShownBox> boxes;
    int boxOpenMs = 0;  // how long each box stays open
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    std::function<void()> beforeAnswer;  // runs inside the box's loop, just before OK

private:
    struct OpenBox {
        QPointer<QMessageBox> box;
        QElapsedTimer shown;
    };

    void AnswerBoxes() {
        if (!window) return;
        for (QMessageBox* box : window->findChildren<QMessageBox*>()) {
            if (!box->isVisible()) continue;
            const bool known =
                std::any_of(m_open.begin(), m_open.end(), [box](const OpenBox& o) { return o.box == box; });
            if (!known) {
                boxes.push_back({box->windowTitle(), box->text(), box->icon()});
                m_open.push_back({box, {}});
                m_open.back().shown.start();
            }
        }
        // Answering runs the rest of the handler that showed the box, which
        // may show the next one: work on a copy.
        const std::vector<OpenBox> open = m_open;
        for (const OpenBox& o : open) {
            if (!o.box || !o.box->isVisible() || o.shown.elapsed() < boxOpenMs) continue;
            if (beforeAnswer) beforeAnswer();
            QAbstractButton* pressed = o.box->button(answer);
            if (!pressed) pressed = o.box->button(QMessageBox::Ok);
            if (pressed) pressed->click();
        }
        std::erase_if(m_open, [](const OpenBox& o) { return !o.box || !o.box->isVisible(); });
    }

    QTimer m_boxWatch;
    std::vector<OpenBox> m_open;
};

}  // namespace testsupport

}  // namespace lagwell
