// RelayWindow: the program's window. It shows and edits one settings section,
// drives the run (run/run.h) through START, the client capture and STOP, and
// shows the run's boxes as message boxes and its reports as text, on the
// traffic graph and in the SRT view (windows of their own, from the menu
// bar and the window menu, which have the same entries). The link's other
// values are in the link dialog, from the menus too. A schedule file ("Run
// schedule...") changes them at set times after the capture, as lagwell-cli
// --schedule does, and the controls follow. The title names the section
// when it is not the first ("Lagwell - lab2"). "Capture to file..." writes
// the runs' datagrams to a pcapng file from the next START until STOP
// (app/window_capture.h).
//
// Threads. Everything here runs on the window thread, except WorkerFailed,
// which a failing worker calls on its own thread: it only queues
// OnWorkerFailed for the window thread. The relay's workers never touch a
// widget. The system handed in must outlive the window.
//
// Message boxes are modal QMessageBoxes owned by the window; while one is
// open its loop keeps the report timer, the capture notifier and queued
// worker failures running.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <memory>
#include <string>

#include "app/schedule_player.h"
#include "app/template_dialog.h"
#include "app/window_capture.h"
#include "run/run.h"
#include "settings/section_store.h"
#include "sys/system.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSocketNotifier;

namespace lagwell {
class LinkDialog;
class SrtViewWindow;
class TrafficGraphWindow;

class RelayWindow : public TemplateDialog, private RelayEvents, private RunView {
    Q_OBJECT

public:
    RelayWindow(System& system, const QString& section, QWidget* parent = nullptr);
    // Stops a run first: workers joined, sockets closed.
    ~RelayWindow() override;

    // Ending the dialog stops the relay and saves nothing.
    void done(int result) override;
    // Escape, the close box and the window menu's Close end the dialog;
    // while a relay runs (from START until it stops), only once the user
    // has answered Yes to "Stop the relay and quit?".
    void reject() override;

    // The engine, for a look at its state.
    const Relay& Engine() const { return m_run.Engine(); }
    // The statistics box's text with its line breaks as "\r\n", as the
    // report was set.
    QString StatisticsText() const;

    // "Run schedule..." once the file is chosen: the file is read and
    // checked whole as lagwell-cli --schedule does. A fault is told in a
    // box naming the file, the line and the fault, and changes nothing;
    // false then. A good schedule waits for the next capture (see
    // SchedulePlayer), which a box tells.
    bool LoadSchedule(const QString& path);
    // "Capture to file..." once the file is chosen.
    void CaptureTo(const QString& path) { m_capture.Choose(path); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Enter in a box or on the slider: the value typed is in force already;
    // the delay and drop boxes show it as when the focus leaves them.
    void EntryFinished(QWidget* control) override;

private:
    // RelayEvents, on a worker's thread.
    void WorkerFailed() override;
    // RunView.
    void ShowBox(RunBox box, const std::string& text) override;
    void ShowReport(const Figures& figures, double secondsSinceCapture) override;
    void ShowReportAndChanges(const Figures& figures, double secondsSinceCapture, const RunChanges& changes) override;
    void Captured() override;
    // The note beside the drop box follows the slots in force.
    void InForceChanged() override;

    // One handler per control or event.
    void OnStart();
    void OnLocalSocketReadable();
    void OnStop();
    void OnWorkerFailed();
    void OnResetStatistics();
    void OnReport();
    void OnDelayChanged();
    void OnDropChanged();
    void OnDropSliderMoved();
    void OnLink();
    void OnRunSchedule();
    void OnCaptureToFile();
    void OnTrafficGraph();
    void OnSrtView();
    void OnAbout();

    void LoadSection();
    RelayEndpoints Endpoints() const;
    void SetImpairment(int LinkValues::*field, int value);
    void ShowWaysDiffer();
    void ScheduleReport();
    void EndRun();
    void ShowRunButtons(bool running);
    void ApplyScheduled(const Command& command);
    void ShowChangedInForce(const Impairments& before);
    // The main window's boxes only.
    void ShowBoxesInForce(const Impairments& before);
    // The delay or drop box shows the value in force, tidied; other
    // controls are left as they are.
    void ShowBoxInForce(QObject* box);

    SectionStore m_store;
    Run m_run;                // after the store, which it uses
    SchedulePlayer m_player;  // after the run, which it uses
    WindowCapture m_capture;  // after the run, which it uses

    QLineEdit* const m_localAddress;
    QLineEdit* const m_localPort;
    QLineEdit* const m_remoteAddress;
    QLineEdit* const m_remotePort;
    QLineEdit* const m_delay;
    QLineEdit* const m_drop;
    QLabel* const m_dropSlotsNote;  // shown while chosen drop slots replace the drop count
    QSlider* const m_dropSlider;
    QPushButton* const m_start;
    QPushButton* const m_stop;
    QPlainTextEdit* const m_statistics;
    QPushButton* const m_resetStatistics;
    // Fed each report whether it shows or not, so that it has the run's
    // last minutes when it is opened; a child window, closed with this one.
    TrafficGraphWindow* const m_graph;
    // Fed each report too, whether it shows or not; a child window, closed
    // with this one.
    SrtViewWindow* const m_srtView;
    // One for the window's life, hidden when closed; a child window.
    LinkDialog* const m_link;

    // Watches the local socket from START until the first notification; a
    // new one is made at each START.
    std::unique_ptr<QSocketNotifier> m_captureNotifier;
    // One shot, set each time for the run's next report.
    QTimer m_reportTimer;
};

}  // namespace lagwell
