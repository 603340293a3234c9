#pragma once
// Names and callback types shared by the capture library: the three named
// sessions, the track names of captured buffers, and the outcome handler of
// input operations (success, changed, error; success with changed false
// means nothing had to be done).
//
// Constants and types only; any thread.
#include "QLXAVFoundationExport.h"

#include "QLXAVFoundation/Source/Recording/QLXAVRecording.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

#include <functional>

QLXAVFOUNDATION_EXPORT extern const QString kSessionNameScreen; // "screen/sf"
QLXAVFOUNDATION_EXPORT extern const QString kSessionNameCamera; // "camera/mic"
QLXAVFOUNDATION_EXPORT extern const QString kSessionNameiOS; // "ios"

// The track names (kTrackName...) come with the recorder protocol.

using QLXAVInputOutcomeHandler = std::function<void(bool success, bool changed, plat::ErrorPtr error)>;
using QLXAVWorkHandler = std::function<void(bool success, plat::ErrorPtr error)>;
using QLXAVWorkBlock = std::function<bool(plat::ErrorPtr *error)>;
