#include "app/schedule_player.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace lagwell {

namespace {

// A wait is never set longer: a timer takes an int of milliseconds, and a
// step may be up to a year away. A timeout before the step only sets the
// timer again.
constexpr std::int64_t kLongestWaitMs = 60000;

}  // namespace

SchedulePlayer::SchedulePlayer(Run& run, Apply apply) : m_run(run), m_apply(std::move(apply)) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SchedulePlayer::OnDue);
}

void SchedulePlayer::Load(Schedule schedule) {
    End();
    m_waiting = std::move(schedule);
}

// Every step at 0 s, in its batches: no report is due before the capture.
void SchedulePlayer::BeginAtCapture() {
    if (!m_waiting) return;
    m_playing = std::exchange(m_waiting, std::nullopt);
    while (m_playing && m_playing->MsToNext(0) == 0) {
        for (const Command& command : m_playing->TakeDue(0)) {
            m_apply(command);
            if (!m_playing) return;
        }
    }
}

void SchedulePlayer::Captured() { TimeNextStep(); }

void SchedulePlayer::End() {
    m_timer.stop();
    m_playing.reset();
}

// One batch of the steps due (run/schedule.h), all taken before the first
// is applied, which may end the schedule. Those left are due still: the
// timer is set for none, so that the window's other events (the report's
// timer) come between batches.
void SchedulePlayer::OnDue() {
    const std::int64_t since = m_run.MsSinceCapture();
    if (!m_playing || since < 0) return;
    for (const Command& command : m_playing->TakeDue(since)) {
        m_apply(command);
        if (!m_playing) return;
    }
    TimeNextStep();
}

void SchedulePlayer::TimeNextStep() {
    const std::int64_t since = m_run.MsSinceCapture();
    if (!m_playing || since < 0) return;
    const std::int64_t wait = m_playing->MsToNext(since);
    if (wait < 0) {
        m_playing.reset();  // every step played
        return;
    }
    m_timer.start(static_cast<int>(std::min(wait, kLongestWaitMs)));
}

}  // namespace lagwell
