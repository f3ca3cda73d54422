// The smallest window a Qt program can open: one label. The window program's start is
// measured beside it, both started the same way and both quitting at their first paint.
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>

namespace {

// Writes "painted" once the window has painted for the first time, then quits.
class QuitAtFirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            QTimer::singleShot(0, [] {
                std::fputs("painted\n", stdout);
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Vellinor"));
    QuitAtFirstPaint quit;
    if (qEnvironmentVariableIsSet("VELLINOR_QUIT_AT_FIRST_PAINT"))
        label.installEventFilter(&quit);
    label.show();
    return QApplication::exec();
}
