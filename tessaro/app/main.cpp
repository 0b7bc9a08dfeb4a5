#include <QApplication>
#include <QTextStream>

#include "app/constants.h"

int main(int argc, char *argv[])
{
    QCoreApplication::setOrganizationName(QStringLiteral(ORGANIZATION_NAME));
    QCoreApplication::setApplicationName(QStringLiteral(APP_NAME));
    QApplication app(argc, argv);
    // The main window is not built yet: say so rather than show an empty window.
    QTextStream(stderr) << APP_NAME " " << QStringLiteral(PROJECT_VERSION_STRING)
                        << ": the main window is not part of this build yet; "
                           "the engine, the CPU renderer and the widget kit below it are.\n";
    return 0;
}
