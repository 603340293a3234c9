// Stands in for a program the application starts: appends one line, the
// JSON array of its own path and arguments, to the file named by
// VK_ARG_RECORD_FILE, then waits VK_ARG_RECORDER_WAIT_MS (if set) and ends.
#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QThread>

int main(int argc, char **argv)
{
    QJsonArray arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QByteArray recordFile = qgetenv("VK_ARG_RECORD_FILE");
    if (!recordFile.isEmpty()) {
        QFile record(QString::fromLocal8Bit(recordFile));
        if (!record.open(QIODevice::Append))
            return 2;
        record.write(QJsonDocument(arguments).toJson(QJsonDocument::Compact) + '\n');
    }
    const int waitMs = qEnvironmentVariableIntValue("VK_ARG_RECORDER_WAIT_MS");
    if (waitMs > 0)
        QThread::msleep(static_cast<unsigned long>(waitMs));
    return 0;
}
