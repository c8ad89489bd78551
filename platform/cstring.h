// CString: the wide-character text type of every user-interface text.
// A value type over std::wstring; not shared between threads without a lock.
#pragma once

#include <string>

#include "platform/win_types.h"

class CString {
public:
    CString() = default;
    CString(const wchar_t* text);  // null gives the empty text
    CString(std::wstring text) : m_text(std::move(text)) {}
    CString(const wchar_t* text, int length);

    // printf-style formatting with the system's own format texts as they
    // stand: %s takes wide text (as on Windows), %d an int, %lld a long long.
    void Format(const wchar_t* format, ...);

    // Loads string resource nID (see platform/resources.h); FALSE and an empty
    // text when there is none.
    BOOL LoadString(UINT nID);

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    wchar_t operator[](int index) const { return m_text[static_cast<size_t>(index)]; }
    wchar_t GetAt(int index) const { return m_text[static_cast<size_t>(index)]; }

    // Removes white space (as iswspace classifies it) from both ends.
    CString& Trim();

    const wchar_t* GetString() const { return m_text.c_str(); }
    operator const wchar_t*() const { return m_text.c_str(); }
    const std::wstring& str() const { return m_text; }

    CString& operator=(const wchar_t* text);
    CString& operator+=(const CString& more) { m_text += more.m_text; return *this; }
    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_text + b.m_text); }
    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const CString& a, const wchar_t* b) { return a.m_text == (b ? b : L""); }

private:
    std::wstring m_text;
};

// The text as UTF-8, for logs, standard output and test messages.
std::string ToUtf8(const CString& text);
// UTF-8 text (command lines, standard input) as a CString; invalid bytes
// become U+FFFD.
CString FromUtf8(const std::string& text);
