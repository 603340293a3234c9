#pragma once
// Four-character codes: 32-bit identifiers written as four characters in
// reading order ('aufc', 'lpcm'), the first character in the top byte.
//
// Threads: stateless; any thread.
#include "PlatformAudioExport.h"

#include "Platform/Foundation/FourCharCode.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>

namespace plat {

// The four characters of a code in reading order; bytes outside printable
// ASCII show as '?'.
PLAT_AUDIO_EXPORT QString fourCharCodeText(quint32 code);

} // namespace plat
