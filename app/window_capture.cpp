#include "app/window_capture.h"

#include <QFile>
#include <QMessageBox>

namespace lagwell {

namespace {

const QString kCaption = QStringLiteral("Capture to file");

}  // namespace

WindowCapture::WindowCapture(System& system, Run& run, QWidget* parent)
    : m_run(run),
      m_parent(parent),
      m_entry(new QAction(QStringLiteral("Ca&pture to file..."), parent)),
      m_capture(system) {
    m_entry->setCheckable(true);
}

void WindowCapture::Choose(const QString& path) {
    if (!path.isEmpty()) m_chosen = path;
    ShowChosen();
}

bool WindowCapture::Open() {
    if (m_chosen.isEmpty()) return true;
    std::string why;
    const CaptureOptions options{QFile::encodeName(m_chosen).toStdString(), CaptureOptions::kDefaultSnapLength,
                                 CaptureOptions::kDefaultLimitMb * CaptureOptions::kBytesPerMb,
                                 "lagwell " LAGWELL_VERSION};
    if (!m_capture.Open(options, why)) {
        ShowBox(QStringLiteral("Can't write the capture %1: %2").arg(m_chosen, QString::fromStdString(why)));
        return false;
    }
    m_open = m_chosen;
    m_run.SetCapture(&m_capture);
    return true;
}

bool WindowCapture::Begin() {
    if (m_open.isEmpty()) return true;
    std::string why;
    m_begun = m_capture.Begin(why);
    if (m_begun) return true;
    m_run.SetCapture(nullptr);
    ShowBox(QStringLiteral("Can't write the capture %1: %2").arg(m_open, QString::fromStdString(why)));
    Close();
    return false;
}

void WindowCapture::Close() {
    if (m_open.isEmpty()) return;
    End();
    Tell();
}

// A capture that was written is done with; one chosen since for the next
// START stays chosen.
void WindowCapture::End() {
    if (m_open.isEmpty()) return;
    m_run.SetCapture(nullptr);
    m_capture.Close();
    if (m_begun && m_chosen == m_open) m_chosen.clear();
    m_open.clear();
    m_begun = false;
    ShowChosen();
}

void WindowCapture::Tell() {
    for (const std::string& line : m_capture.TakeLines()) ShowBox(QString::fromStdString(line));
}

void WindowCapture::ShowBox(const QString& text) {
    QMessageBox box(QMessageBox::Warning, kCaption, text, QMessageBox::Ok, m_parent);
    box.exec();
}

void WindowCapture::ShowChosen() { m_entry->setChecked(!m_chosen.isEmpty() || !m_open.isEmpty()); }

}  // namespace lagwell
