#include "Platform/Audio/Util/FourCharCode.h"

namespace plat {

QString fourCharCodeText(quint32 code)
{
    QString text;
    text.reserve(4);
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xFF);
        text.append(c >= 0x20 && c < 0x7F ? QChar(c) : QChar(u'?'));
    }
    return text;
}

} // namespace plat
