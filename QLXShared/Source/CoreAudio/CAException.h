#pragma once
// The failure of one call of the audio hardware layer, carrying its status
// unchanged. Thrown by the hardware wrappers; callers decide by GetError().
// Threads: immutable; copyable; any thread.
#include "QLXSharedExport.h"

#include <QtCore/QtGlobal>

#include <exception>
#include <string>

class QLXSHARED_EXPORT CAException : public std::exception
{
public:
    explicit CAException(qint32 status);

    // Throws a CAException carrying `status` unless it is 0 (no error).
    static void throwIfError(qint32 status)
    {
        if (status != 0)
            throw CAException(status);
    }

    qint32 GetError() const noexcept { return m_status; }
    // "CAException <status> ('<four characters>')".
    const char *what() const noexcept override;
    // The same text, for log lines (%@).
    QString description() const;

private:
    qint32 m_status;
    std::string m_what;
};
