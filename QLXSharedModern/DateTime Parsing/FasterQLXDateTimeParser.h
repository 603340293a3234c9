#pragma once
// Reads time texts through one long-lived process of the script
// "ParseTime2", started on the first parse and kept for the parser's
// lifetime, talking to it in lines of JSON over a pseudo-terminal (the
// script's standard input and output; echo, signal characters and line
// editing off). A script that did not come up within kStartTimeoutMs is
// dropped and started afresh on the next parse; one that dies later is not
// restarted (every command then fails).
//
// Each request carries an "id" that the script echoes in its answer, so an
// answer that arrives after its command timed out is never taken for the
// answer to a later command.
//
// Threads: not shared: used from one thread at a time. Each command blocks for
// at most kCommandTimeoutMs.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/DateTime Parsing/QLXDateTimeParser.h"

#include <QtCore/QByteArray>
#include <QtCore/QVariantMap>

#include <memory>

class QProcess;

class QLXSHAREDMODERN_EXPORT FasterQLXDateTimeParser : public QLXDateTimeParser
{
public:
    static constexpr int kStartTimeoutMs = 5000;
    static constexpr int kStartRetryDelayMs = 200;
    static constexpr int kCommandTimeoutMs = 2000;
    // Bytes kept while waiting for the end of an answer line.
    static constexpr qsizetype kMaxAccumulatedBytes = 1024 * 1024;

    FasterQLXDateTimeParser();
    ~FasterQLXDateTimeParser() override;

    QDateTime parseStringToNSDate(const QString &text, plat::ErrorPtr *error = nullptr) override;
    // The date of an answer: "success" false is an error; "date" is read with
    // the cocoaFormatter; an answer without either is an error.
    QDateTime convertResponseToNSDate(const QVariantMap &response, plat::ErrorPtr *error = nullptr);
    // Starts the script and waits until it answers "STAT".
    bool runPythonTask(plat::ErrorPtr *error = nullptr);
    // Sends one command; the answer, an empty map after a time-out, or
    // nullopt with *error when there is no script to talk to.
    std::optional<QVariantMap> sendCommand(const QString &command, const QVariantMap &arguments,
                                           plat::ErrorPtr *error = nullptr);

    // The running script (null until started, and after a failed start).
    QProcess *pythonTask() const { return m_pythonTask.get(); }
    // The master side of the pseudo-terminal (-1 when none).
    int readWriteHandle() const { return m_masterFd; }
    const QByteArray &accumulatedData() const { return m_accumulatedData; }

private:
    void stopTask();
    bool taskIsRunning() const;
    bool openPseudoTerminal(int *slaveFd, plat::ErrorPtr *error);
    bool writeRequest(const QByteArray &line);
    // Reads what arrives within timeoutMs into the accumulated data.
    void readAvailable(int timeoutMs);
    // The first answer line for the request (others are dropped).
    std::optional<QVariantMap> takeResponseLine(qint64 requestId);

    std::unique_ptr<QProcess> m_pythonTask;
    int m_masterFd = -1;
    QByteArray m_accumulatedData;
    qint64 m_lastRequestId = 0;
};
