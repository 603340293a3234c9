#include "QLXSharedModern/DateTime Parsing/FasterQLXDateTimeParser.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Categories/StringPascal.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/HostClock.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Milliseconds since `start` on the host clock.
qint64 elapsedMs(plat::HostClock::Ticks start)
{
    return qint64(plat::HostClock::toMilliseconds(plat::HostClock::now() - start));
}

// A terminal that passes lines through untouched: no echo, no signal or
// editing characters; carriage returns still end input lines.
bool configureTerminal(int fd)
{
    termios settings {};
    if (::tcgetattr(fd, &settings) != 0)
        return false;
    settings.c_lflag &= ~tcflag_t(ECHO | ECHONL | ECHOE | ECHOK | ISIG | IEXTEN);
    for (int special : {VERASE, VKILL, VWERASE, VREPRINT, VLNEXT, VEOF, VINTR, VQUIT, VSUSP})
        settings.c_cc[special] = _POSIX_VDISABLE;
    return ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

const QString kRequestIdKey = QStringLiteral("id");

QByteArray requestLine(const QString &command, const QVariantMap &arguments, qint64 requestId)
{
    QVariantMap request = arguments;
    request.insert(QStringLiteral("command"), command);
    request.insert(kRequestIdKey, requestId);
    QByteArray line = QJsonDocument(QJsonObject::fromVariantMap(request)).toJson(QJsonDocument::Compact);
    // DEL is the only control character JSON leaves raw; escape it too, so
    // the terminal never sees one.
    line.replace('\x7f', "\\u007f");
    return line + '\r';
}

} // namespace

FasterQLXDateTimeParser::FasterQLXDateTimeParser() = default;

FasterQLXDateTimeParser::~FasterQLXDateTimeParser() { stopTask(); }

void FasterQLXDateTimeParser::stopTask()
{
    if (m_pythonTask) {
        if (m_pythonTask->state() != QProcess::NotRunning) {
            m_pythonTask->terminate();
            if (!m_pythonTask->waitForFinished(1000)) {
                m_pythonTask->kill();
                m_pythonTask->waitForFinished(1000);
            }
        }
        m_pythonTask.reset();
    }
    if (m_masterFd >= 0) {
        ::close(m_masterFd);
        m_masterFd = -1;
    }
}

bool FasterQLXDateTimeParser::taskIsRunning() const
{
    // Without an event loop the process state is only brought up to date by a wait.
    return m_pythonTask && m_pythonTask->state() == QProcess::Running && !m_pythonTask->waitForFinished(0);
}

bool FasterQLXDateTimeParser::openPseudoTerminal(int *slaveFd, plat::ErrorPtr *error)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char slaveName[128] = {};
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0
        || ::ptsname_r(master, slaveName, sizeof slaveName) != 0 || !configureTerminal(master)) {
        const int savedErrno = errno;
        if (master >= 0)
            ::close(master);
        ErrorDomain::setError(error, "Cannot open a pseudo-terminal for the parser script: %s",
                              std::strerror(savedErrno));
        return false;
    }
    const int slave = ::open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        const int savedErrno = errno;
        ::close(master);
        ErrorDomain::setError(error, "Cannot open a pseudo-terminal for the parser script: %s",
                              std::strerror(savedErrno));
        return false;
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    m_masterFd = master;
    *slaveFd = slave;
    return true;
}

bool FasterQLXDateTimeParser::runPythonTask(plat::ErrorPtr *error)
{
    stopTask();
    m_pythonTask = std::make_unique<QProcess>();
    const QString script = bundle() ? bundle()->pathForResource(QStringLiteral("ParseTime2"), QStringLiteral("py"))
                                    : QString();
    if (script.isEmpty()) {
        ErrorDomain::setError(error, "Python script to parse date/time not found");
        return false;
    }
    int slave = -1;
    if (!openPseudoTerminal(&slave, error))
        return false;
    // The terminal's slave side becomes the script's standard input and output.
    m_pythonTask->setStandardInputFile(QProcess::nullDevice());
    m_pythonTask->setStandardOutputFile(QProcess::nullDevice());
    m_pythonTask->setStandardErrorFile(QProcess::nullDevice());
    m_pythonTask->setChildProcessModifier([slave] {
        ::dup2(slave, STDIN_FILENO);
        ::dup2(slave, STDOUT_FILENO);
    });
    m_pythonTask->start(pythonPath().isEmpty() ? QStringLiteral("python3") : pythonPath(), {script});
    const bool started = m_pythonTask->waitForStarted(kStartTimeoutMs);
    ::close(slave);
    if (!started) {
        ErrorDomain::setError(error, "Cannot run python3: %@", m_pythonTask->errorString());
        stopTask();
        return false;
    }
    const plat::HostClock::Ticks launch = plat::HostClock::now();
    while (elapsedMs(launch) <= kStartTimeoutMs) {
        const std::optional<QVariantMap> answer = sendCommand(QStringLiteral("STAT"), {}, nullptr);
        if (answer && answer->value(QStringLiteral("success")) == QVariant(true)) {
            QLXLogInArea(kLoggingRecordingTimer, kQLXLogFlagInfo, kQLXLogAsync, "Whoo hoo it's up. Good to go");
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kStartRetryDelayMs));
    }
    ErrorDomain::setError(error, "Timeout while waiting to be able to talk to the python proc");
    stopTask();
    return false;
}

bool FasterQLXDateTimeParser::writeRequest(const QByteArray &line)
{
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t count = ::write(m_masterFd, line.constData() + written, size_t(line.size() - written));
        if (count < 0 && errno == EAGAIN) {
            pollfd waitFor {m_masterFd, POLLOUT, 0};
            if (::poll(&waitFor, 1, kCommandTimeoutMs) <= 0)
                return false;
            continue;
        }
        if (count < 0 && errno != EINTR)
            return false;
        written += count > 0 ? count : 0;
    }
    return true;
}

void FasterQLXDateTimeParser::readAvailable(int timeoutMs)
{
    pollfd waitFor {m_masterFd, POLLIN, 0};
    if (::poll(&waitFor, 1, timeoutMs) <= 0)
        return;
    char chunk[4096];
    ssize_t count = 0;
    while ((count = ::read(m_masterFd, chunk, sizeof chunk)) > 0) {
        QLXLogInArea(kLoggingRecordingTimer, kQLXLogFlagVerbose, kQLXLogAsync, "Received data: %@",
                     QByteArray(chunk, count));
        m_accumulatedData.append(chunk, count);
    }
    if (m_accumulatedData.size() > kMaxAccumulatedBytes)
        m_accumulatedData.clear();
}

std::optional<QVariantMap> FasterQLXDateTimeParser::takeResponseLine(qint64 requestId)
{
    qsizetype end = -1;
    while ((end = m_accumulatedData.indexOf('\n')) >= 0) {
        const QByteArray line = m_accumulatedData.left(end + 1);
        m_accumulatedData.remove(0, end + 1);
        const QString text = StringPascal::trimWhitespace(QString::fromUtf8(line));
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
        if (document.isObject()) {
            const QVariantMap response = document.object().toVariantMap();
            // A late answer to an earlier command (one that timed out) is not
            // this command's answer. Scripts that echo no id are taken at their word.
            if (response.contains(kRequestIdKey) && response.value(kRequestIdKey).toLongLong() != requestId)
                continue;
            QLXLogInArea(kLoggingRecordingTimer, kQLXLogFlagVerbose, kQLXLogAsync, "Parsed response %@ at %@", response,
                         QStringLiteral("{0, %1}").arg(end + 1));
            return response;
        }
    }
    return std::nullopt;
}

std::optional<QVariantMap> FasterQLXDateTimeParser::sendCommand(const QString &command, const QVariantMap &arguments,
                                                                plat::ErrorPtr *error)
{
    if (!m_pythonTask) {
        ErrorDomain::setError(error, "Cannot send command %@, there is no task running", command);
        return std::nullopt;
    }
    if (!taskIsRunning()) {
        ErrorDomain::setError(error, "Cannot send command %@, there is no task running (it terminted)", command);
        return std::nullopt;
    }
    if (m_masterFd < 0) {
        ErrorDomain::setError(error, "Cannot send command %@, there is no read/write handle", command);
        return std::nullopt;
    }
    const qint64 requestId = ++m_lastRequestId;
    const QByteArray line = requestLine(command, arguments, requestId);
    QLXLogInArea(kLoggingRecordingTimer, kQLXLogFlagVerbose, kQLXLogAsync, "Send %@", line);
    const plat::HostClock::Ticks sent = plat::HostClock::now();
    if (!writeRequest(line))
        return QVariantMap();
    for (qint64 waited = 0; waited < kCommandTimeoutMs; waited = elapsedMs(sent)) {
        readAvailable(int(qMin<qint64>(100, kCommandTimeoutMs - waited)));
        if (std::optional<QVariantMap> response = takeResponseLine(requestId))
            return response;
        QLXLogInArea(kLoggingRecordingTimer, kQLXLogFlagVerbose, kQLXLogAsync, "Current data: %@", m_accumulatedData);
    }
    return QVariantMap();
}

QDateTime FasterQLXDateTimeParser::convertResponseToNSDate(const QVariantMap &response, plat::ErrorPtr *error)
{
    if (response.value(QStringLiteral("success")) == QVariant(false)) {
        if (response.contains(QStringLiteral("error")))
            ErrorDomain::setError(error, "Cannot parse response, %@", response.value(QStringLiteral("error")));
        else
            ErrorDomain::setError(error, "Cannot parse response. No reason given from python. Payload %@", response);
        return QDateTime();
    }
    if (response.contains(QStringLiteral("date"))) {
        const QString dateText = StringPascal::trimWhitespace(response.value(QStringLiteral("date")).toString());
        const QDateTime date = cocoaFormatter().dateFromString(dateText);
        QLXLogInArea(kLoggingRecordingTimer, kQLXLogFlagVerbose, kQLXLogAsync,
                     "Got %@ from python for '%@'. That ends up being NSDate: %@", dateText,
                     response.value(QStringLiteral("original")), date);
        return date;
    }
    ErrorDomain::setError(error, "No date resonse in the payload");
    return QDateTime();
}

QDateTime FasterQLXDateTimeParser::parseStringToNSDate(const QString &text, plat::ErrorPtr *error)
{
    if (text.isNull() || !checkTextLength(text, error))
        return QDateTime();
    if (!m_pythonTask && !runPythonTask(error))
        return QDateTime();
    const QVariantMap arguments {{QStringLiteral("timezone"), currentTimeZoneAbbreviation()},
                                 {QStringLiteral("offset"), qint64(secondsFromGMT())},
                                 {QStringLiteral("time"), text}};
    const std::optional<QVariantMap> response = sendCommand(QStringLiteral("PARSE"), arguments, error);
    if (!response)
        return QDateTime();
    return convertResponseToNSDate(*response, error);
}
