// The window's packet capture ("Capture to file..." in the window menu):
// the file chosen is written from the next START until STOP, as
// lagwell-cli --capture does, with the default snap length and limit. A
// file chosen during a run waits for the next START, and a START that fails
// keeps the choice for the next. What the capture has
// to tell (a capture that cannot be written, one that stopped at its limit,
// datagrams it had no room for) is told in a box.
//
// Threads. The window thread only; the relay's workers reach the capture
// through the run (Run::SetCapture) from its capture of the client until
// the stop joins them, which is why Close follows every stop.
#pragma once

#include <QAction>
#include <QString>
#include <QWidget>

#include "pcap/packet_capture.h"
#include "run/run.h"
#include "sys/system.h"

namespace lagwell {

class WindowCapture {
public:
    // The run is the window's, parent the window; both outlive the capture.
    WindowCapture(System& system, Run& run, QWidget* parent);
    WindowCapture(const WindowCapture&) = delete;
    WindowCapture& operator=(const WindowCapture&) = delete;

    // The menu entry, checked while a file is chosen or written; a child of
    // the parent.
    QAction* Entry() const { return m_entry; }
    // The file the next START writes; empty: the choice as it was (a file
    // dialog left without one).
    void Choose(const QString& path);
    // Before START: opens the chosen file, if any. False, told in a box,
    // when it cannot be written: START is not made then.
    bool Open();
    // After START: the file takes its name and the writing begins; false,
    // told, and the run goes on without a capture, when it cannot.
    bool Begin();
    // Once the relay has stopped: the file is closed and its last lines
    // told; End tells nothing (the window is closing).
    void Close();
    void End();
    // The lines the capture has to tell now, each in a box.
    void Tell();

private:
    void ShowBox(const QString& text);
    void ShowChosen();

    Run& m_run;
    QWidget* const m_parent;
    QAction* const m_entry;
    PacketCapture m_capture;
    QString m_chosen;      // for the next START; empty: none
    QString m_open;        // opened at START; empty: none
    bool m_begun = false;  // m_open replaced its name
};

}  // namespace lagwell
