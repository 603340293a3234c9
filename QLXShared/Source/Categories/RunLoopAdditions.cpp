#include "QLXShared/Source/Categories/RunLoopAdditions.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <climits>
#include <cmath>

namespace RunLoopAdditions {

void runDefaultAndConnectionFor(double seconds)
{
    if (!QCoreApplication::instance())
        return;
    const double milliseconds = std::ceil(seconds * 1000.0);
    if (!(milliseconds > 0)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(milliseconds >= double(INT_MAX) ? INT_MAX : int(milliseconds), &loop, &QEventLoop::quit);
    loop.exec();
}

void runDefaultAndConnectionForMinimalTime() { runDefaultAndConnectionFor(0.01); }

} // namespace RunLoopAdditions
