// The last relay error text. Both workers may stop on an error within the
// same moment; the text the user sees is the one in place when the control
// thread shows it (the later of the two). Any thread.
#pragma once

#include <string>

#include "sys/mutex.h"

namespace lagwell {

class ErrorText {
public:
    void Set(std::string text) EXCLUDES(m_mutex);
    std::string Get() const EXCLUDES(m_mutex);

private:
    mutable Mutex m_mutex;
    std::string m_text GUARDED_BY(m_mutex);
};

}  // namespace lagwell
