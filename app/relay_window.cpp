#include "app/relay_window.h"

#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdint>
#include <optional>

#include "app/command_line.h"
#include "app/link_dialog.h"
#include "app/srt_view_window.h"
#include "app/traffic_graph_window.h"
#include "present/box_captions.h"
#include "present/box_number.h"
#include "present/report_text.h"
#include "relay/impairments.h"
#include "res/lagwell_dialogs.h"
#include "res/lagwell_icon.h"
#include "run/schedule_file.h"

namespace lagwell {

namespace {

// The drop slider's range is the drop row's.
const ImpairmentRow& DropRow() { return RowOf(&LinkValues::drop); }

// The caption of the schedule's boxes, as of its menu entry.
const QString kScheduleCaption = QStringLiteral("Run schedule");

}  // namespace

RelayWindow::RelayWindow(System& system, const QString& section, QWidget* parent)
    : TemplateDialog(kMainDialog, parent),
      m_run(system, m_store, *this, *this, RunSetUp{"lagwell", section.toStdString(), std::nullopt}),
      m_player(m_run, [this](const Command& command) { ApplyScheduled(command); }),
      m_capture(system, m_run, this),
      m_localAddress(Control<QLineEdit>("localAddress")),
      m_localPort(Control<QLineEdit>("localPort")),
      m_remoteAddress(Control<QLineEdit>("remoteAddress")),
      m_remotePort(Control<QLineEdit>("remotePort")),
      m_delay(Control<QLineEdit>("delay")),
      m_drop(Control<QLineEdit>("drop")),
      m_dropSlotsNote(Control<QLabel>("dropSlotsNote")),
      m_dropSlider(Control<QSlider>("dropSlider")),
      m_start(Control<QPushButton>("start")),
      m_stop(Control<QPushButton>("stop")),
      m_statistics(Control<QPlainTextEdit>("statistics")),
      m_resetStatistics(Control<QPushButton>("resetStatistics")),
      m_graph(new TrafficGraphWindow(m_run.Engine().PoolPackets(), this)),
      m_srtView(new SrtViewWindow(this)),
      m_link(new LinkDialog(m_run, this)) {
    setWindowIcon(LagwellIcon());
    if (section != QLatin1String(kFirstSection)) setWindowTitle(windowTitle() + QStringLiteral(" - ") + section);
    // The same entries, with the same keys, in the menu bar (Alt and the
    // letter) and at the end of the window menu.
    const struct {
        const char* text;
        void (RelayWindow::*handler)();
    } commands[] = {{"&Link...", &RelayWindow::OnLink},
                    {"Run sc&hedule...", &RelayWindow::OnRunSchedule},
                    {"Traffic &graph...", &RelayWindow::OnTrafficGraph},
                    {"&SRT view...", &RelayWindow::OnSrtView},
                    {"&About Lagwell...", &RelayWindow::OnAbout}};
    WindowMenu().addSeparator();
    for (const auto& command : commands) {
        WindowMenu().addAction(QString::fromUtf8(command.text), this, command.handler);
        MenuBar()->addAction(QString::fromUtf8(command.text), this, command.handler);
        // The capture's entry is checkable, one action in both menus.
        if (command.handler == &RelayWindow::OnRunSchedule) {
            WindowMenu().addAction(m_capture.Entry());
            MenuBar()->addAction(m_capture.Entry());
        }
    }
    connect(m_capture.Entry(), &QAction::triggered, this, &RelayWindow::OnCaptureToFile);
    // A right click on the report opens the window menu, as on the
    // background: the box leaves it to the dialog.
    m_statistics->setContextMenuPolicy(Qt::NoContextMenu);

    connect(m_start, &QPushButton::clicked, this, &RelayWindow::OnStart);
    connect(m_stop, &QPushButton::clicked, this, &RelayWindow::OnStop);
    connect(m_resetStatistics, &QPushButton::clicked, this, &RelayWindow::OnResetStatistics);
    // textChanged, not textEdited: text set by code is handled as typed text.
    connect(m_delay, &QLineEdit::textChanged, this, &RelayWindow::OnDelayChanged);
    connect(m_drop, &QLineEdit::textChanged, this, &RelayWindow::OnDropChanged);
    // Raised by every move the user makes (key, click, drag, wheel), and by
    // none made with setValue.
    connect(m_dropSlider, &QSlider::actionTriggered, this, &RelayWindow::OnDropSliderMoved);
    // The dialog's own changes show in the boxes here; it shows them itself.
    connect(m_link, &LinkDialog::InForceChanged, this, &RelayWindow::ShowBoxesInForce);
    m_dropSlider->setRange(DropRow().low, DropRow().high);
    m_dropSlider->setPageStep(DropRow().high / 5);  // a page is a fifth of the range
    m_reportTimer.setSingleShot(true);
    m_reportTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_reportTimer, &QTimer::timeout, this, &RelayWindow::OnReport);

    LoadSection();
}

RelayWindow::~RelayWindow() { EndRun(); }

void RelayWindow::done(int result) {
    EndRun();
    TemplateDialog::done(result);
}

// No is the default: Enter or Escape in the box keeps the run.
void RelayWindow::reject() {
    if (m_run.IsArmed() || m_run.Engine().IsRunning()) {
        QMessageBox asked(QMessageBox::Question, QString::fromUtf8(kMainDialog.caption),
                          QStringLiteral("Stop the relay and quit?"), QMessageBox::Yes | QMessageBox::No, this);
        asked.setDefaultButton(QMessageBox::No);
        if (asked.exec() != QMessageBox::Yes) return;
    }
    TemplateDialog::reject();
}

// The dialog filters the events of every control (see TemplateDialog).
// A menu popping up takes no focus from the box.
bool RelayWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        ShowBoxInForce(watched);
    return TemplateDialog::eventFilter(watched, event);
}

void RelayWindow::EntryFinished(QWidget* control) { ShowBoxInForce(control); }

// Setting the text raises the change handling, which finds the value in
// force already.
void RelayWindow::ShowBoxInForce(QObject* box) {
    if (box == m_delay) m_delay->setText(QString::number(m_run.InForce().l2r.delayMs));
    if (box == m_drop) m_drop->setText(QString::number(m_run.InForce().l2r.drop));
}

// The drop box keeps the count, which is saved with the section; the note
// beside it tells that the slots rule instead (either way), in the place of
// the way back's note.
void RelayWindow::InForceChanged() {
    const Impairments inForce = m_run.InForce();
    const bool replaced = inForce.l2r.dropSlots.has_value() || inForce.r2l.dropSlots.has_value();
    m_dropSlotsNote->setVisible(replaced);
    Control<QLabel>("waysBack")->setVisible(!replaced);
    m_drop->setToolTip(replaced ? QStringLiteral("The drop slots chosen in Link... replace this count") : QString());
}

// The run sets the stored impairments in force, limited; the delay box
// shows the stored figure as it is. The drop box shows a count above the
// most as the most (drop all) and a negative one as stored, which reads as 0
// like any text without leading digits. The boxes are filled without their
// change handling: the values are in force already.
void RelayWindow::LoadSection() {
    const SectionValues stored = m_run.Load();
    const Impairments inForce = m_run.InForce();
    m_localAddress->setText(QString::fromStdString(stored.localAddress));
    m_localPort->setText(QString::number(stored.localPort));
    m_remoteAddress->setText(QString::fromStdString(stored.remoteAddress));
    m_remotePort->setText(QString::number(stored.remotePort));
    {
        const QSignalBlocker delayQuiet(m_delay);
        const QSignalBlocker dropQuiet(m_drop);
        m_delay->setText(QString::number(stored.impairments.l2r.delayMs));
        m_drop->setText(QString::number(std::min(stored.impairments.l2r.drop, inForce.l2r.drop)));
    }
    m_dropSlider->setValue(inForce.l2r.drop);
    ShowWaysDiffer();
    m_link->ShowInForce();
    InForceChanged();

    m_statistics->clear();
    ShowRunButtons(false);
}

// The boxes as START reads them: a port as its box reads, so a port START
// refused (a stored -1) is saved, and refused, again.
RelayEndpoints RelayWindow::Endpoints() const {
    return RelayEndpoints{m_localAddress->text().toStdString(), PortFromText(m_localPort->text().toStdString()),
                          m_remoteAddress->text().toStdString(), PortFromText(m_remotePort->text().toStdString())};
}

// The main window's boxes set both directions.
void RelayWindow::SetImpairment(int LinkValues::*field, int value) {
    Impairments impairments = m_run.InForce();
    impairments.l2r.*field = value;
    impairments.r2l.*field = value;
    m_run.SetImpairments(impairments);
    ShowWaysDiffer();
    if (m_link->isVisible()) m_link->ShowInForce();
}

// The delay and drop boxes show the way out's values; when the way back's
// differ, each box's tip gives both, as the Link dialog sets them, and the
// label between the boxes the way back's ("Back: drop 5, 20 ms").
void RelayWindow::ShowWaysDiffer() {
    const Impairments inForce = m_run.InForce();
    QStringList back;
    const auto compare = [&](QLineEdit* box, int LinkValues::*field, const char* unit, const QString& shown) {
        const int out = inForce.l2r.*field;
        const int way = inForce.r2l.*field;
        box->setToolTip(out == way ? QString()
                                   : QStringLiteral("Client to remote %1%3, remote to client %2%3 (Link...)")
                                         .arg(out)
                                         .arg(way)
                                         .arg(QLatin1String(unit)));
        if (out != way) back << shown.arg(way);
    };
    compare(m_drop, &LinkValues::drop, " per 1000", QStringLiteral("drop %1"));
    compare(m_delay, &LinkValues::delayMs, " ms", QStringLiteral("%1 ms"));
    auto* label = Control<QLabel>("waysBack");
    label->setText(back.isEmpty() ? QString() : QStringLiteral("Back: ") + back.join(QStringLiteral(", ")));
    label->setToolTip(back.isEmpty() ? QString() : QStringLiteral("Remote to client, as the Link dialog sets it"));
}

void RelayWindow::OnStart() {
    m_player.End();
    m_statistics->clear();
    if (!m_capture.Open()) return;
    if (!m_run.Start(Endpoints())) {
        m_capture.Close();
        return;
    }
    m_capture.Begin();
    m_captureNotifier = std::make_unique<QSocketNotifier>(m_run.LocalSocket(), QSocketNotifier::Read);
    connect(m_captureNotifier.get(), &QSocketNotifier::activated, this, &RelayWindow::OnLocalSocketReadable);
    ShowRunButtons(true);
}

// The client's first datagram. Only the first notification after START
// counts; the relay reads the datagram itself. After a failed capture the
// buttons stay as they are until STOP. A schedule's stop at 0 s leaves
// nothing armed to capture.
void RelayWindow::OnLocalSocketReadable() {
    m_captureNotifier->setEnabled(false);
    m_player.BeginAtCapture();
    m_run.Capture();
}

void RelayWindow::Captured() {
    m_graph->Clear();
    m_srtView->Clear();
    ScheduleReport();
    m_player.Captured();
}

void RelayWindow::OnStop() {
    m_player.End();
    if (m_captureNotifier) m_captureNotifier->setEnabled(false);
    m_reportTimer.stop();
    m_run.Stop(Endpoints());
    m_capture.Close();
    ShowRunButtons(false);
}

void RelayWindow::WorkerFailed() {
    QMetaObject::invokeMethod(this, &RelayWindow::OnWorkerFailed, Qt::QueuedConnection);
}

void RelayWindow::OnWorkerFailed() {
    m_player.End();
    m_reportTimer.stop();
    ShowRunButtons(false);
    m_run.WorkerFailed();
    m_capture.Close();
}

void RelayWindow::OnResetStatistics() {
    m_run.ResetCounters();
    m_statistics->clear();
}

void RelayWindow::OnReport() {
    m_run.ReportIfDue();
    ScheduleReport();
    m_capture.Tell();
}

void RelayWindow::ScheduleReport() {
    const std::int64_t wait = m_run.MsToNextReport();
    if (wait >= 0) m_reportTimer.start(static_cast<int>(wait));
}

// One snapshot for the text, the graph and the SRT view. The box holds one
// line break where the report has "\r\n".
void RelayWindow::ShowReport(const Figures& figures, double secondsSinceCapture) {
    m_statistics->setPlainText(QString::fromStdString(ReportText(figures)));
    m_graph->AddReport(figures, secondsSinceCapture);
    m_srtView->ShowFigures(figures.srt);
}

void RelayWindow::ShowReportAndChanges(const Figures& figures, double secondsSinceCapture, const RunChanges& changes) {
    ShowReport(figures, secondsSinceCapture);
    m_graph->AddChanges(changes.listed);
}

// The delay in force follows every change of the text; the box itself is
// tidied only when the focus leaves it or Enter is pressed.
void RelayWindow::OnDelayChanged() { SetImpairment(&LinkValues::delayMs, StrToNumber(m_delay->text().toStdString())); }

// The count in force follows every change of the text, and the slider shows
// it. The box is tidied as the delay box is, but a count above the most is
// shown as the most at once: that is the count in force.
void RelayWindow::OnDropChanged() {
    const int drop = StrToNumber(m_drop->text().toStdString());
    if (drop != m_run.InForce().l2r.drop || drop != m_run.InForce().r2l.drop) {
        SetImpairment(&LinkValues::drop, drop);
        m_dropSlider->setValue(m_run.InForce().l2r.drop);
    }
    if (drop > m_run.InForce().l2r.drop) {
        const QSignalBlocker quiet(m_drop);
        m_drop->setText(QString::number(m_run.InForce().l2r.drop));
    }
}

// actionTriggered comes before the value follows the thumb: the thumb's
// place is sliderPosition.
void RelayWindow::OnDropSliderMoved() {
    const int position = m_dropSlider->sliderPosition();
    if (position == m_run.InForce().l2r.drop && position == m_run.InForce().r2l.drop) return;
    // Set first, so the change the new text raises finds nothing to do.
    SetImpairment(&LinkValues::drop, position);
    m_drop->setText(QString::number(position));
}

void RelayWindow::OnLink() {
    m_link->ShowInForce();
    m_link->show();
    m_link->raise();
    m_link->activateWindow();
}

void RelayWindow::OnRunSchedule() {
    const QString path = QFileDialog::getOpenFileName(this, kScheduleCaption);
    if (!path.isEmpty()) LoadSchedule(path);
}

void RelayWindow::OnCaptureToFile() {
    CaptureTo(QFileDialog::getSaveFileName(this, QStringLiteral("Capture to file"), QString(),
                                           QStringLiteral("pcapng (*.pcapng)")));
}

bool RelayWindow::LoadSchedule(const QString& path) {
    Schedule schedule;
    std::string error;
    const ScheduleRead read = ReadScheduleFile(m_run.Seam(), QFile::encodeName(path).toStdString(), schedule, error);
    if (read != ScheduleRead::kRead) {
        const QString text = read == ScheduleRead::kCannotRead ? QStringLiteral("Can't read the schedule %1: %2")
                                                               : QStringLiteral("The schedule is not loaded: %1: %2");
        QMessageBox::critical(this, kScheduleCaption, text.arg(path, QString::fromStdString(error)));
        return false;
    }
    const std::size_t steps = schedule.Steps().size();
    const QString what =
        QStringLiteral("The schedule %1 (%2 %3)").arg(path).arg(steps).arg(steps == 1 ? "step" : "steps");
    // A captured client that is still relayed: this run is not scheduled.
    const bool relaying = m_run.MsToNextReport() >= 0;
    m_player.Load(std::move(schedule));
    QMessageBox told(QMessageBox::Information, kScheduleCaption,
                     relaying ? what + QStringLiteral(" is played from the capture after the next START; this run "
                                                      "goes on without a schedule.")
                              : what + QStringLiteral(" is played from the next capture of the client."),
                     QMessageBox::Ok, this);
    told.exec();
    return true;
}

// A step, as the controls would make it: applied through the run, which
// lists it in the next report. A reset clears the report as the button
// does; a stop is the STOP button.
void RelayWindow::ApplyScheduled(const Command& command) {
    const Impairments before = m_run.InForce();
    m_run.Apply(command);
    switch (command.Kind()) {
        case CommandKind::kImpairments:
            ShowChangedInForce(before);
            break;
        case CommandKind::kReset:
            m_statistics->clear();
            break;
        case CommandKind::kStop:
            OnStop();
            break;
    }
}

// The controls of the values that changed show them in force, filled
// without their change handling, which would set them again. The Link
// dialog is filled when it is open; it fills itself when it opens.
void RelayWindow::ShowChangedInForce(const Impairments& before) {
    ShowBoxesInForce(before);
    if (m_run.InForce() != before && m_link->isVisible()) m_link->ShowInForce();
}

void RelayWindow::ShowBoxesInForce(const Impairments& before) {
    const Impairments inForce = m_run.InForce();
    if (inForce.l2r.delayMs != before.l2r.delayMs) {
        const QSignalBlocker quiet(m_delay);
        m_delay->setText(QString::number(inForce.l2r.delayMs));
    }
    if (inForce.l2r.drop != before.l2r.drop) {
        const QSignalBlocker quiet(m_drop);
        m_drop->setText(QString::number(inForce.l2r.drop));
        m_dropSlider->setValue(inForce.l2r.drop);
    }
    ShowWaysDiffer();
}

void RelayWindow::OnTrafficGraph() {
    m_graph->show();
    m_graph->raise();
    m_graph->activateWindow();
}

void RelayWindow::OnSrtView() {
    m_srtView->show();
    m_srtView->raise();
    m_srtView->activateWindow();
}

void RelayWindow::OnAbout() {
    TemplateDialog about(kAboutBox, this);
    connect(about.Control<QPushButton>("ok"), &QPushButton::clicked, &about, &QDialog::accept);
    about.exec();
}

// Safe in every state and more than once; saves nothing.
void RelayWindow::EndRun() {
    m_player.End();
    if (m_captureNotifier) m_captureNotifier->setEnabled(false);
    m_reportTimer.stop();
    m_run.End();
    m_capture.End();
}

void RelayWindow::ShowRunButtons(bool running) {
    m_start->setEnabled(!running);
    m_stop->setEnabled(running);
}

// The loop-started box has no icon and the program's name as its caption.
void RelayWindow::ShowBox(RunBox box, const std::string& text) {
    const bool told = box == RunBox::kLoopStarted;
    if (!told) {
        // A failed step or worker ends the reports; after a failed capture
        // the buttons stay as they are until STOP. It ends the schedule
        // played too.
        m_reportTimer.stop();
        m_player.End();
    }
    QMessageBox message(told ? QMessageBox::NoIcon : QMessageBox::Critical,
                        told ? QString::fromUtf8(kMainDialog.caption) : QString::fromUtf8(BoxCaption(box, "")),
                        QString::fromStdString(text), QMessageBox::Ok, this);
    message.exec();
}

QString RelayWindow::StatisticsText() const {
    return m_statistics->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

}  // namespace lagwell
