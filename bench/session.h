// One session of the benchmark: a subject process with one setting, and the
// benchmark's client connected to it. The session is up once a probe has
// come back through the subject (it runs and has learned the client); a
// subject that does not come up is started again, up to three times, as a
// port taken between FreePort and the subject's bind would need.
//
// For the thread that drives the Traffic; the Traffic outlives the session.
#pragma once

#include <memory>
#include <string>

#include "bench/subject.h"
#include "bench/traffic.h"

namespace lagwell {

class Session {
public:
    // probeResendMs: see Traffic::Probe.
    Session(Kind kind, const Tools& tools, Traffic& traffic, const Setting& setting, int probeResendMs = 20);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool Up() { return m_up && m_subject->Running(); }
    Subject& subject() { return *m_subject; }
    std::string Failure() const { return m_failure.empty() ? "did not start" : "did not start: " + m_failure; }

private:
    Traffic& m_traffic;
    std::unique_ptr<Subject> m_subject;
    bool m_up = false;
    std::string m_failure;
};

}  // namespace lagwell
