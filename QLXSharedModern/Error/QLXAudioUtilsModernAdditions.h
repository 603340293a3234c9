#pragma once
// Extra audio utilities of the modern library: an audio status turned into
// an error, and two sample-level operations on float buffer lists. (The
// buffer list of an audio sample buffer is QLXCMSampleBuffer's.)
//
// Stateless; any thread.
#include "QLXSharedModernExport.h"

#include "Platform/Audio/Util/AudioPlaneList.h"
#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

namespace QLXAudioUtilsModernAdditions {

// The status the hardware answers when another application holds the device
// exclusively.
inline constexpr qint32 kAudioHardwareExclusiveAccessStatus = qint32(0xE00002C5u);

// true for status 0; otherwise *error reads "<message>, <status>" (code 0;
// the exclusive-access status gets its own wording around the message).
QLXSHAREDMODERN_EXPORT bool checkError(qint32 status, plat::ErrorPtr *error, const QString &message);
// The mean over the planes of each plane's mean sample (32-bit float); a
// plane without data counts as 0.
QLXSHAREDMODERN_EXPORT float inefficientVolume(const plat::AudioPlaneList &list);
// Every sample of every plane with data set to the value.
QLXSHAREDMODERN_EXPORT void setBufferListToValue(plat::AudioPlaneList &list, float value);

} // namespace QLXAudioUtilsModernAdditions
