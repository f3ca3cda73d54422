// The smallest window a Qt program can open: one label. The window program's start is
// measured beside it, both started the same way and both quitting at their first paint.
#include "app/quit_at_first_paint.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Vellinor"));
    vellinor::QuitAtFirstPaint quit;
    if (qEnvironmentVariableIsSet("VELLINOR_QUIT_AT_FIRST_PAINT"))
        label.installEventFilter(&quit);
    label.show();
    return QApplication::exec();
}
