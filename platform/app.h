// CWinApp: the one application object, its command-line tail and the
// per-user profile (settings) functions. Window thread only.
//
// The profile lives in an INI file under the user's config folder
// ($XDG_CONFIG_HOME or ~/.config): <company>/<application name>.ini, one group
// per section. On Windows the same calls reach
// HKCU\Software\<company>\<application name>\<section>.
#pragma once

#include "platform/cstring.h"
#include "platform/wnd.h"

class CWinApp : public CCmdTarget {
public:
    // With no name, the application name is the program file's name without
    // its extension (set by AfxWinMain). Registers the one application object.
    explicit CWinApp(LPCWSTR lpszAppName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();

    LPCWSTR m_lpCmdLine = L"";     // what follows the program's name
    LPCWSTR m_pszAppName = L"";    // the application name
    CWnd* m_pMainWnd = nullptr;

    void SetRegistryKey(LPCWSTR lpszRegistryKey);

    // A missing or unreadable value gives the default. Numbers are 32-bit:
    // a stored -1 reads as 4294967295 and the reverse.
    CString GetProfileString(LPCWSTR lpszSection, LPCWSTR lpszEntry, LPCWSTR lpszDefault = nullptr);
    UINT GetProfileInt(LPCWSTR lpszSection, LPCWSTR lpszEntry, int nDefault);
    // Each write stands alone and replaces the file atomically; FALSE when it
    // could not be written (or writes are turned off).
    BOOL WriteProfileString(LPCWSTR lpszSection, LPCWSTR lpszEntry, LPCWSTR lpszValue);
    BOOL WriteProfileInt(LPCWSTR lpszSection, LPCWSTR lpszEntry, int nValue);

    // Lagwell's headless front end reads the saved set-ups without changing
    // them: with writes off, the profile writes do nothing and return FALSE.
    void SetProfileWritable(bool writable) { m_bProfileWritable = writable; }
    // The file the profile functions use.
    CString GetProfileFilePath() const;

    // An icon resource (platform/resources.h); null if there is none.
    HICON LoadIcon(UINT nIDResource) const;

    // Sets the application name and the command-line tail (AfxWinMain does
    // this from argv; tests may call it).
    void SetAppName(const CString& name);
    void SetCommandLine(const CString& tail);

private:
    CString m_strAppName;
    CString m_strCmdLine;
    CString m_strRegistryKey;
    bool m_bProfileWritable = true;
};

// The application object, or null before one is constructed.
CWinApp* AfxGetApp();

// The command-line tail of a program started with argv: the arguments
// joined with single blanks, the leading blanks and control characters
// (codes 1 to 0x20) skipped; quotation marks and inner blanks are kept.
CString CommandLineTail(int argc, char** argv);

// The program's entry: starts the toolkit, names the application after the
// program file (unless named), sets the command-line tail, runs
// InitInstance and returns the exit status (0).
int AfxWinMain(int argc, char** argv);
