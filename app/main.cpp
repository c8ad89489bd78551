// lagwell: the window on the settings section named by the command line.
#include <QApplication>

#include "app/command_line.h"
#include "app/relay_window.h"
#include "res/lagwell_icon.h"

int main(int argc, char** argv) {
    // Taken first: QApplication removes its own options from argv.
    const QString section = SectionFromCommandLine(argc, argv);
    QApplication application(argc, argv);
    // Where Linux shows them: the version in the toolkit's application data,
    // and the desktop entry that gives the window its name and icon.
    QApplication::setApplicationVersion(QStringLiteral(LAGWELL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("lagwell"));
    QApplication::setWindowIcon(LagwellIcon());

    RelayWindow window(section);
    window.exec();
    return 0;
}
