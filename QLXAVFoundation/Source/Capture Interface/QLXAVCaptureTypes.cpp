#include "QLXAVFoundation/Source/Capture Interface/QLXAVCaptureTypes.h"

const QString kSessionNameScreen = QStringLiteral("screen/sf");
const QString kSessionNameCamera = QStringLiteral("camera/mic");
const QString kSessionNameiOS = QStringLiteral("ios");
