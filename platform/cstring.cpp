#include "platform/cstring.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <vector>

#include "platform/resources.h"

namespace {

// The program's format texts are Windows ones: in a wide printf, %s and %c
// take wide arguments. glibc's wide printf reads them as narrow, so each such
// conversion gets the 'l' length that says "wide" on both systems. Every other
// conversion (and one that already names a length) passes as it stands.
std::wstring ToGlibcWideFormat(const wchar_t* format) {
    std::wstring out;
    const wchar_t* p = format;
    while (*p != L'\0') {
        if (*p != L'%') {
            out += *p++;
            continue;
        }
        out += *p++;
        if (*p == L'%') {
            out += *p++;
            continue;
        }
        // Argument position, flags, width and precision, as written.
        while (*p != L'\0' && std::wcschr(L"0123456789$-+ #'.*", *p) != nullptr) {
            out += *p++;
        }
        bool hasLength = false;
        while (*p != L'\0' && std::wcschr(L"hlLqjzZt", *p) != nullptr) {
            hasLength = true;
            out += *p++;
        }
        if ((*p == L's' || *p == L'c') && !hasLength) {
            out += L'l';
        }
        if (*p != L'\0') {
            out += *p++;
        }
    }
    return out;
}

// Beyond this the output is taken to be a fault of the format, not a text.
constexpr size_t kMaxFormattedLength = size_t{1} << 26;

std::wstring FormatV(const wchar_t* format, va_list args) {
    const std::wstring glibcFormat = ToGlibcWideFormat(format);
    std::vector<wchar_t> buffer(256);
    for (;;) {
        va_list attempt;
        va_copy(attempt, args);
        const int written = std::vswprintf(buffer.data(), buffer.size(), glibcFormat.c_str(), attempt);
        va_end(attempt);
        // vswprintf reports a too-small buffer only as a failure, without the
        // length it needs, so the buffer grows until the text fits.
        if (written >= 0) {
            return std::wstring(buffer.data(), static_cast<size_t>(written));
        }
        if (buffer.size() >= kMaxFormattedLength) {
            return std::wstring();
        }
        buffer.resize(buffer.size() * 2);
    }
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

CString::CString(const wchar_t* text) : m_text(text != nullptr ? text : L"") {}

CString::CString(const wchar_t* text, int length) {
    if (text != nullptr && length > 0) {
        m_text.assign(text, static_cast<size_t>(length));
    }
}

CString& CString::operator=(const wchar_t* text) {
    // The text may point into this string, so it is copied before assigning.
    m_text = std::wstring(text != nullptr ? text : L"");
    return *this;
}

void CString::Format(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring text = FormatV(format != nullptr ? format : L"", args);
    va_end(args);
    m_text = std::move(text);
}

BOOL CString::LoadString(UINT nID) {
    const wchar_t* text = FindStringResource(nID);
    if (text == nullptr) {
        m_text.clear();
        return FALSE;
    }
    m_text = text;
    return TRUE;
}

CString& CString::Trim() {
    size_t end = m_text.size();
    while (end > 0 && std::iswspace(static_cast<wint_t>(m_text[end - 1]))) {
        --end;
    }
    size_t begin = 0;
    while (begin < end && std::iswspace(static_cast<wint_t>(m_text[begin]))) {
        ++begin;
    }
    m_text = m_text.substr(begin, end - begin);
    return *this;
}

std::string ToUtf8(const CString& text) {
    std::string out;
    out.reserve(text.str().size());
    for (wchar_t wc : text.str()) {
        const auto c = static_cast<char32_t>(wc);
        const bool isScalar = c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF);
        AppendUtf8(out, isScalar ? c : kReplacement);
    }
    return out;
}

// Each maximal part of an invalid sequence becomes one U+FFFD, the usual
// rule (Unicode 3.9, "U+FFFD Substitution of Maximal Subparts").
CString FromUtf8(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        if (b0 < 0x80) {
            out += static_cast<wchar_t>(b0);
            ++i;
            continue;
        }
        int more;
        char32_t c;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            more = 1;
            c = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            more = 2;
            c = b0 & 0x0F;
            if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
            if (b0 == 0xED) hi = 0x9F;  // no surrogates
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            more = 3;
            c = b0 & 0x07;
            if (b0 == 0xF0) lo = 0x90;  // no overlong forms
            if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
        } else {
            out += static_cast<wchar_t>(kReplacement);
            ++i;
            continue;
        }
        ++i;
        bool complete = true;
        for (int k = 0; k < more; ++k, ++i) {
            if (i >= n) {
                complete = false;
                break;
            }
            const auto b = static_cast<unsigned char>(text[i]);
            if (b < lo || b > hi) {
                complete = false;
                break;
            }
            c = (c << 6) | (b & 0x3F);
            lo = 0x80;
            hi = 0xBF;
        }
        out += static_cast<wchar_t>(complete ? c : kReplacement);
    }
    return CString(std::move(out));
}
