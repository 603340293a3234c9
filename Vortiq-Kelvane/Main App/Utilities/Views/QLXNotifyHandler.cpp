#include "Utilities/Views/QLXNotifyHandler.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Format.h"

#include <QtCore/QThread>

#include <pthread.h>

std::string QLXNotifyHandler::describe(const char *message)
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    const QString thread = QStringLiteral("<thread %1 \"%2\" queue %3>")
                               .arg(quintptr(QThread::currentThreadId()))
                               .arg(QString::fromLocal8Bit(name), plat::DispatchQueue::currentQueueLabel());
    return plat::format("%@ - %s", thread, message ? message : "").toStdString();
}

void QLXNotifyHandler::notify(osg::NotifySeverity severity, const char *message)
{
    osg::StandardNotifyHandler::notify(severity, describe(message).c_str());
}
