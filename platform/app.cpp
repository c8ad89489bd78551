// CWinApp's application object, its name and command line, and the
// program's entry. The profile functions live in app_profile.cpp.
// Window thread only.
#include "platform/app.h"

#include <QApplication>
#include <QFileInfo>
#include <QString>

#include "platform/resources.h"

namespace {

CWinApp* g_app = nullptr;

}  // namespace

CWinApp::CWinApp(LPCWSTR lpszAppName) {
    g_app = this;
    if (lpszAppName) SetAppName(CString(lpszAppName));
}

CWinApp::~CWinApp() {
    if (g_app == this) g_app = nullptr;
}

CWinApp* AfxGetApp() { return g_app; }

BOOL CWinApp::InitInstance() { return TRUE; }

void CWinApp::SetAppName(const CString& name) {
    m_strAppName = name;
    m_pszAppName = m_strAppName.GetString();
}

void CWinApp::SetCommandLine(const CString& tail) {
    m_strCmdLine = tail;
    m_lpCmdLine = m_strCmdLine.GetString();
}

HICON CWinApp::LoadIcon(UINT nIDResource) const { return LoadIconResource(nIDResource); }

CString CommandLineTail(int argc, char** argv) {
    std::wstring tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += L' ';
        tail += QString::fromLocal8Bit(argv[i]).toStdWString();
    }
    size_t skip = 0;
    while (skip < tail.size() && tail[skip] >= 1 && tail[skip] <= 0x20) ++skip;
    return CString(tail.substr(skip));
}

int AfxWinMain(int argc, char** argv) {
    // QApplication removes its own options from argv: the tail is taken first.
    const CString tail = CommandLineTail(argc, argv);
    QApplication application(argc, argv);
    // Where Linux shows them: the version in the toolkit's application data,
    // and the desktop entry that gives the window its name and icon.
    QApplication::setApplicationVersion(QStringLiteral(LAGWELL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("lagwell"));
    CWinApp* app = AfxGetApp();
    if (!app) return 1;
    if (!app->m_pszAppName || !*app->m_pszAppName) {
        QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
        if (program.isEmpty() && argc > 0) program = QFileInfo(QString::fromLocal8Bit(argv[0])).completeBaseName();
        app->SetAppName(CString(program.toStdWString()));
    }
    app->SetCommandLine(tail);
    app->InitInstance();
    return 0;
}
