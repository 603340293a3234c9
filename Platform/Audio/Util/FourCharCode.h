#pragma once
// Four-character codes: 32-bit identifiers written as four characters in
// reading order ('aufc', 'lpcm'), the first character in the top byte.
//
// Stateless; any thread.
#include "PlatformAudioExport.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>

namespace plat {

// The code of four characters, e.g. fourCharCode("aumx").
#ifndef PLAT_FOUR_CHAR_CODE_DEFINED
#define PLAT_FOUR_CHAR_CODE_DEFINED
constexpr quint32 fourCharCode(const char (&text)[5]) noexcept
{
    return (quint32(quint8(text[0])) << 24) | (quint32(quint8(text[1])) << 16)
           | (quint32(quint8(text[2])) << 8) | quint32(quint8(text[3]));
}
#endif

// The four characters of a code in reading order; bytes outside printable
// ASCII show as '?'.
PLAT_AUDIO_EXPORT QString fourCharCodeText(quint32 code);

} // namespace plat
