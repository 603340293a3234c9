#pragma once
// What the hardware wrappers share: sections (the scope of a device
// property), channels (elements) and the addresses built from them.
//   Section 0 output, 1 input, 2 global, 255 any scope; any other value
//   addresses the output scope. Channel 0 is the master element and
//   0xFFFFFFFF every element.
// Stateless; any thread.
#include "QLXSharedExport.h"
#include "Platform/Audio/HAL/AudioHardware.h"

#include <QtCore/QtGlobal>

using CAAudioObjectID = plat::audio::AudioObjectId;
using CAPropertyAddress = plat::audio::PropertyAddress;

inline constexpr quint8 kCASectionOutput = 0;
inline constexpr quint8 kCASectionInput = 1;
inline constexpr quint8 kCASectionGlobal = 2;
inline constexpr quint8 kCASectionWildcard = 0xFF;
inline constexpr quint32 kCAChannelMaster = 0;
inline constexpr quint32 kCAChannelWildcard = 0xFFFFFFFF;

// The scope a section addresses.
QLXSHARED_EXPORT quint32 CAScopeForSection(quint8 section);
