#include "app/relay_window.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdint>
#include <optional>

#include "app/traffic_graph_window.h"
#include "relay/messages.h"
#include "relay/report_text.h"
#include "relay/steps.h"
#include "res/lagwell_dialogs.h"
#include "res/lagwell_icon.h"
#include "settings/str_to_number.h"

namespace {

constexpr int kReportIntervalMs = 1000;

QString Caption(const char* caption) { return QString::fromUtf8(caption); }

// The section's PoolPackets, held to the relay's range, or the default. Read
// once, when the window opens: the pool is made with the relay.
int PoolPacketsOf(const SectionStore& store, const QString& section) {
    const std::optional<std::int32_t> stored = store.PoolPackets(section);
    return stored ? Relay::LimitPoolPackets(*stored) : Relay::kDefaultPoolPackets;
}

}  // namespace

RelayWindow::RelayWindow(QString section, QWidget* parent)
    : TemplateDialog(kMainDialog, parent),
      m_section(std::move(section)),
      m_relay(m_system, *this, PoolPacketsOf(m_store, m_section)),
      m_localAddress(Control<QLineEdit>("localAddress")),
      m_localPort(Control<QLineEdit>("localPort")),
      m_remoteAddress(Control<QLineEdit>("remoteAddress")),
      m_remotePort(Control<QLineEdit>("remotePort")),
      m_delay(Control<QLineEdit>("delay")),
      m_drop(Control<QLineEdit>("drop")),
      m_dropSlider(Control<QSlider>("dropSlider")),
      m_start(Control<QPushButton>("start")),
      m_stop(Control<QPushButton>("stop")),
      m_statistics(Control<QPlainTextEdit>("statistics")),
      m_resetStatistics(Control<QPushButton>("resetStatistics")),
      m_graph(new TrafficGraphWindow(m_relay.PoolPackets(), this)) {
    setWindowIcon(LagwellIcon());
    WindowMenu().addSeparator();
    WindowMenu().addAction(QStringLiteral("Traffic &graph..."), this, &RelayWindow::OnTrafficGraph);
    WindowMenu().addAction(QStringLiteral("&About Lagwell..."), this, &RelayWindow::OnAbout);

    connect(m_start, &QPushButton::clicked, this, &RelayWindow::OnStart);
    connect(m_stop, &QPushButton::clicked, this, &RelayWindow::OnStop);
    connect(m_resetStatistics, &QPushButton::clicked, this, &RelayWindow::OnResetStatistics);
    // textChanged, not textEdited: text set by code is handled as typed text.
    connect(m_delay, &QLineEdit::textChanged, this, &RelayWindow::OnDelayChanged);
    connect(m_drop, &QLineEdit::textChanged, this, &RelayWindow::OnDropChanged);
    // Raised by every move the user makes (key, click, drag, wheel), and by
    // none made with setValue.
    connect(m_dropSlider, &QSlider::actionTriggered, this, &RelayWindow::OnDropSliderMoved);
    m_dropSlider->setRange(0, Relay::kMaxDrop);
    m_dropSlider->setPageStep(Relay::kMaxDrop / 5);  // a page is a fifth of the range
    m_reportTimer.setInterval(kReportIntervalMs);
    connect(&m_reportTimer, &QTimer::timeout, this, &RelayWindow::OnReport);

    LoadSection();
}

RelayWindow::~RelayWindow() { StopRelay(); }

void RelayWindow::done(int result) {
    StopRelay();
    TemplateDialog::done(result);
}

// The dialog filters the events of every control (see TemplateDialog).
// A menu popping up takes no focus from the delay box.
bool RelayWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_delay && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        OnDelayFocusOut();
    }
    return TemplateDialog::eventFilter(watched, event);
}

// The stored delay and drop reach the engine through its setters, which
// limit them; the delay box shows the stored figure as it is. The drop box
// shows a count above the most as the most (drop all) and a negative one as
// stored, which reads as 0 like any text without leading digits.
void RelayWindow::LoadSection() {
    const SectionSettings settings = m_store.Load(m_section);
    TellStoreError();
    m_localAddress->setText(settings.localAddress);
    m_localPort->setText(QString::number(settings.localPort));
    m_remoteAddress->setText(settings.remoteAddress);
    m_remotePort->setText(QString::number(settings.remotePort));

    m_relay.SetDelay(settings.delayMs);
    m_delay->setText(QString::number(settings.delayMs));

    m_relay.SetDrop(settings.drop);
    m_dropSlider->setValue(m_relay.Drop());
    m_drop->setText(QString::number(std::min(settings.drop, m_relay.Drop())));

    m_statistics->clear();
    ShowRunButtons(false);
}

// The boxes as they are, the delay and drop in force. A port is saved as
// START reads it, so a port START refused (a stored -1) is refused again
// next time.
void RelayWindow::SaveSection() {
    SectionSettings settings;
    settings.localAddress = m_localAddress->text();
    settings.localPort = PortFromText(m_localPort->text());
    settings.remoteAddress = m_remoteAddress->text();
    settings.remotePort = PortFromText(m_remotePort->text());
    settings.delayMs = m_relay.Delay();
    settings.drop = m_relay.Drop();
    m_store.Save(m_section, settings);
    TellStoreError();
}

// A store that cannot be read or written (locked, not a regular file) is
// told on standard error, as the first release never stopped a run for it.
void RelayWindow::TellStoreError() {
    if (!m_store.LastError().isEmpty()) m_system.DebugLine("lagwell: " + m_store.LastError().toStdString());
}

void RelayWindow::OnStart() {
    SaveSection();
    const RelayEndpoints endpoints{m_localAddress->text().toStdString(), PortFromText(m_localPort->text()),
                                   m_remoteAddress->text().toStdString(), PortFromText(m_remotePort->text())};
    m_statistics->clear();

    const StepResult result = m_relay.Start(endpoints);
    if (!result.ok()) {
        ShowBox(QMessageBox::Critical, Caption(kStartCaption), StepFailureMessage(result));
        StopRelay();
        return;
    }
    m_captureNotifier = std::make_unique<QSocketNotifier>(m_relay.LocalSocket(), QSocketNotifier::Read);
    connect(m_captureNotifier.get(), &QSocketNotifier::activated, this, &RelayWindow::OnLocalSocketReadable);
    ShowRunButtons(true);
}

// The client's first datagram. Only the first notification after START
// counts; the relay reads the datagram itself.
void RelayWindow::OnLocalSocketReadable() {
    m_captureNotifier->setEnabled(false);
    if (!m_relay.IsArmed()) return;

    const StepResult result = m_relay.CaptureClient();
    if (!result.ok()) {
        // The buttons stay as they are until STOP.
        ShowBox(QMessageBox::Critical, Caption(kCaptureCaption), StepFailureMessage(result));
        StopRelay();
        return;
    }
    m_graph->Clear();
    m_sinceCapture.start();
    m_reportTimer.start();
    // The workers and the report already run while this box is open.
    ShowBox(QMessageBox::NoIcon, windowTitle(), kLoopStartedText);
}

void RelayWindow::OnStop() {
    StopRelay();
    ShowRunButtons(false);
    SaveSection();
}

void RelayWindow::WorkerFailed() {
    QMetaObject::invokeMethod(this, &RelayWindow::OnWorkerFailed, Qt::QueuedConnection);
}

// The text shown is the one in place now: when both workers failed, the
// later of their two texts.
void RelayWindow::OnWorkerFailed() {
    StopRelay();
    ShowRunButtons(false);
    ShowBox(QMessageBox::Critical, Caption(kWorkerErrorCaption), m_relay.ErrorText());
}

void RelayWindow::OnResetStatistics() {
    m_relay.ResetCounters();
    m_statistics->clear();
}

// One snapshot for the text and the graph.
void RelayWindow::OnReport() {
    const Figures figures = m_relay.TakeFigures();
    SetStatistics(ReportText(figures));
    m_graph->AddReport(figures, static_cast<double>(m_sinceCapture.elapsed()) / 1000.0);
}

// The delay in force follows every change of the text; the box itself is
// tidied only when the focus leaves it.
void RelayWindow::OnDelayChanged() { m_relay.SetDelay(StrToNumber(m_delay->text())); }

void RelayWindow::OnDelayFocusOut() { m_delay->setText(QString::number(m_relay.Delay())); }

// The box keeps what was typed; the slider shows the count in force.
void RelayWindow::OnDropChanged() {
    const int drop = StrToNumber(m_drop->text());
    if (drop == m_relay.Drop()) return;
    m_relay.SetDrop(drop);
    m_dropSlider->setValue(m_relay.Drop());
}

// actionTriggered comes before the value follows the thumb: the thumb's
// place is sliderPosition.
void RelayWindow::OnDropSliderMoved() {
    const int position = m_dropSlider->sliderPosition();
    if (position == m_relay.Drop()) return;
    // Set first, so the change the new text raises finds nothing to do.
    m_relay.SetDrop(position);
    m_drop->setText(QString::number(position));
}

void RelayWindow::OnTrafficGraph() {
    m_graph->show();
    m_graph->raise();
    m_graph->activateWindow();
}

void RelayWindow::OnAbout() {
    TemplateDialog about(kAboutBox, this);
    connect(about.Control<QPushButton>("ok"), &QPushButton::clicked, &about, &QDialog::accept);
    about.exec();
}

// Safe in every state and more than once.
void RelayWindow::StopRelay() {
    if (m_captureNotifier) m_captureNotifier->setEnabled(false);
    m_reportTimer.stop();
    m_relay.Stop();
}

void RelayWindow::ShowRunButtons(bool running) {
    m_start->setEnabled(!running);
    m_stop->setEnabled(running);
}

void RelayWindow::ShowBox(QMessageBox::Icon icon, const QString& caption, const std::string& text) {
    QMessageBox box(icon, caption, QString::fromStdString(text), QMessageBox::Ok, this);
    box.exec();
}

// The box holds one line break where the report has "\r\n".
void RelayWindow::SetStatistics(const std::string& text) { m_statistics->setPlainText(QString::fromStdString(text)); }

QString RelayWindow::StatisticsText() const {
    return m_statistics->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}
