/*
 * Set moves the text in and Get copies it out, both under m_mutex.
 */
#include "relay/error_text.h"

#include <utility>

namespace lagwell {

void ErrorText::Set(std::string text) {
    MutexLock lock(m_mutex);
    m_text = std::move(text);
}

std::string ErrorText::Get() const {
    MutexLock lock(m_mutex);
    return m_text;
}

}  // namespace lagwell
