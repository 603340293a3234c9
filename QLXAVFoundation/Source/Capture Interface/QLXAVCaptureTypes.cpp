#include "QLXAVFoundation/Source/Capture Interface/QLXAVCaptureTypes.h"

const QString kSessionNameScreen = QStringLiteral("screen/sf");
const QString kSessionNameCamera = QStringLiteral("camera/mic");
const QString kSessionNameiOS = QStringLiteral("ios");

const QString kTrackNameScreen = QStringLiteral("screen");
const QString kTrackNameCamera = QStringLiteral("camera");
const QString kTrackNameApplicationAudio = QStringLiteral("applicationAudio");
const QString kTrackNameMicrophoneAudio = QStringLiteral("microphoneAudio");
const QString kTrackNameiOSVideo = QStringLiteral("iOSVideo");
const QString kTrackNameiOSAudio = QStringLiteral("iOSAudio");
