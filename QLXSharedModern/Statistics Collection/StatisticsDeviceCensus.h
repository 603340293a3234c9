#pragma once
// The devices of this computer as a statistics session records them: screens,
// sound inputs and outputs (the audio devices of the sound server), video
// capture devices (V4L2) and mobile devices (none on this platform). Each
// entry is a QVariantMap with the keys the statistics use ("name", "id",
// "numChannels", "width", "height").
//
// Threads: stateless. screens() reads Qt's screen list: call it on the main
// thread; the others may be called from any thread.
#include "QLXSharedModernExport.h"

#include <QtCore/QVariantList>

class QLXSHAREDMODERN_EXPORT StatisticsDeviceCensus
{
public:
    // One entry per screen, in Qt's order: "name" (the screen's readable
    // name), "width" and "height" (whole points). Empty without a GUI
    // application.
    static QVariantList screens();
    // The audio input devices: "name", "id" (the device's unique
    // identifier), "numChannels" (recording channels, unsigned).
    static QVariantList audioInputDevices();
    // The audio output devices, with the playback channel count.
    static QVariantList audioOutputDevices();
    // V4L2 devices that capture video: "name" (the card's name), "id" (its
    // bus information).
    static QVariantList videoInputDevices();
    // Mobile devices used as capture devices: not available here, so empty.
    static QVariantList iosDevices();
};
