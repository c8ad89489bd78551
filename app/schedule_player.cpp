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

void SchedulePlayer::BeginAtCapture() {
    if (!m_waiting) return;
    m_playing = std::exchange(m_waiting, std::nullopt);
    for (const Command& command : m_playing->TakeAtCapture()) {
        m_apply(command);
        if (!m_playing) return;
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
    if (!m_playing) return;
    for (const Command& command : m_playing->TakeDue(m_run.MsSinceCapture())) {
        m_apply(command);
        if (!m_playing) return;
    }
    TimeNextStep();
}

void SchedulePlayer::TimeNextStep() {
    if (!m_playing || m_run.MsSinceCapture() < 0) return;
    const std::int64_t wait = m_playing->MsToNext(m_run.MsSinceCapture());
    if (wait < 0) {
        m_playing.reset();  // every step played
        return;
    }
    m_timer.start(static_cast<int>(std::min(wait, kLongestWaitMs)));
}

}  // namespace lagwell
