/*
 * Brings a subject up by repeating start, connect and probe until a probe returns, and on
 * destruction closes the client before stopping the subject.
 */
#include "bench/session.h"

namespace lagwell {

namespace {

constexpr int kProbeTimeoutMs = 3000;
constexpr int kStartAttempts = 3;

}  // namespace

Session::Session(Kind kind, const Tools& tools, Traffic& traffic, const Setting& setting, int probeResendMs)
    : m_traffic(traffic) {
    for (int attempt = 0; attempt < kStartAttempts && !m_up; ++attempt) {
        m_subject = std::make_unique<Subject>(kind, tools, traffic.SinkPort(), setting);
        traffic.ConnectClient(m_subject->Port());
        m_up = traffic.Probe(kProbeTimeoutMs, probeResendMs);
        // Stop returns the last line of the subject's error output, so the latest failed attempt
        // supplies the reason.
        if (!m_up) m_failure = m_subject->Stop();
    }
}

Session::~Session() {
    m_traffic.CloseClient();
    if (m_subject) m_subject->Stop();
}

}  // namespace lagwell
