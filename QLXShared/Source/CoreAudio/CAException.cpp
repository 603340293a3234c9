#include "QLXShared/Source/CoreAudio/CAException.h"

#include "Platform/Audio/Util/FourCharCode.h"

#include <QtCore/QString>

CAException::CAException(qint32 status)
    : m_status(status)
    , m_what(QStringLiteral("CAException %1 ('%2')")
                 .arg(status)
                 .arg(plat::fourCharCodeText(quint32(status)))
                 .toStdString())
{}

const char *CAException::what() const noexcept { return m_what.c_str(); }

QString CAException::description() const { return QString::fromStdString(m_what); }
