// The last relay error text. Both workers may stop on an error within the
// same moment, so every access goes through m_mutexError; the text the user
// sees is the one in place when the window thread handles the message.
// m_mutexError is never taken while m_mutexLists is held, nor the reverse.
#include "app/LagwellDlg.h"

void CLagwellDlg::SetErrorText(const CString& text) {
    std::lock_guard<std::mutex> lock(m_mutexError);
    m_strError = text;
}

CString CLagwellDlg::GetErrorText() {
    std::lock_guard<std::mutex> lock(m_mutexError);
    return m_strError;
}
