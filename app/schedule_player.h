// SchedulePlayer: the window's schedule (run/schedule.h), played as
// lagwell-cli --schedule plays one. A schedule loaded waits for the next
// capture of a client; at that capture it begins, and each step is handed
// to the window at its time since the capture, which applies it as its
// controls would. One schedule at a time: loading another ends the one
// played and replaces the one waiting; the end of a run (STOP, a new START,
// a failure, the window closing) ends the one played, while one waiting
// goes on waiting.
//
// Window thread only. The steps are timed by a single-shot precise timer
// set to the next step's due time on the run's clock (Run::MsSinceCapture),
// never by counting timeouts; many steps at one time are applied a batch
// at a time (run/schedule.h), the timer set for none between batches so
// that the window's other events come between them. The run must outlive
// the player.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

#include "run/run.h"
#include "run/schedule.h"

namespace lagwell {

class SchedulePlayer : public QObject {
    Q_OBJECT

public:
    // apply is called for each step when it is due, in order; it may end
    // the schedule (a stop step ends the run), after which no step follows.
    using Apply = std::function<void(const Command&)>;

    SchedulePlayer(Run& run, Apply apply);

    // schedule waits for the next capture; one played until now ends.
    void Load(Schedule schedule);
    bool IsWaiting() const { return m_waiting.has_value(); }
    bool IsPlaying() const { return m_playing.has_value(); }

    // The client's first datagram has come, before the run captures it:
    // the waiting schedule begins, and its steps at 0 s are applied, so
    // that they are in force for that datagram already.
    void BeginAtCapture();
    // The run has captured the client: the next step is timed.
    void Captured();
    // The schedule played ends; one waiting stays.
    void End();

private:
    void OnDue();
    void TimeNextStep();

    Run& m_run;
    const Apply m_apply;
    std::optional<Schedule> m_waiting;
    std::optional<Schedule> m_playing;
    QTimer m_timer;  // single shot, for the next step of the one played
};

}  // namespace lagwell
