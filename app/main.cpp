// lagwell: the window on the settings section named by the command line.
#include <QApplication>

#include "app/command_line.h"
#include "app/relay_window.h"
#include "res/lagwell_icon.h"
#include "sys/system.h"

using namespace lagwell;

namespace {

// The one seam of the program, handed to the window.
System& TheSystem() {
    static System system;
    return system;
}

// Every line for standard error goes through the seam's DebugLine, which
// never waits: a full standard error (a pipe nobody reads) must not freeze
// the window. The toolkit's messages keep their usual form.
void ToolkitMessagesThatNeverWait(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    TheSystem().DebugLine(qFormatLogMessage(type, context, message).toStdString());
}

}  // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(ToolkitMessagesThatNeverWait);
    // Taken first: QApplication removes its own options from argv.
    const QString section = SectionFromCommandLine(argc, argv);
    QApplication application(argc, argv);
    // Where Linux shows them: the version in the toolkit's application data,
    // and the desktop entry that gives the window its name and icon.
    QApplication::setApplicationVersion(QStringLiteral(LAGWELL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("lagwell"));
    QApplication::setWindowIcon(LagwellIcon());

    RelayWindow window(TheSystem(), section);
    window.exec();
    return 0;
}
