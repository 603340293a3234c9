#include "QLXShared/Source/Video/DisplaysProviderKeys.h"

const QString kDPDisplayID = QStringLiteral("displayID");
const QString kDPDisplayIsOnline = QStringLiteral("displayIsOnline");
const QString kDPDisplayIsInMirrorSet = QStringLiteral("displayIsInMirrorSet");
const QString kDPDisplayMask = QStringLiteral("displayMask");
const QString kDPMatchedToScreen = QStringLiteral("matchedToScreen");
const QString kDPFrame = QStringLiteral("frame");
const QString kDPRenderers = QStringLiteral("renderers");
const QString kDPCardName = QStringLiteral("card");
const QString kDPCanCreateContextOnCard = QStringLiteral("canCreateContextOnCard");
const QString kDPAccelerated = QStringLiteral("accelerated");
const QString kDPOnline = QStringLiteral("online");
const QString kDPRendererID = QStringLiteral("rendererID");
const QString kDPSampleModes = QStringLiteral("sampleModes");
const QString kDPSupportsAlphaSamples = QStringLiteral("supportsAlphaSamples");
const QString kDPGraphicsCardName = QStringLiteral("name");
const QString kDPNDisplayListChanged = QStringLiteral("kDPNDisplayListChanged");
