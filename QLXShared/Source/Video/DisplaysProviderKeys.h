#pragma once
// Keys of the display records of the display provider, of their renderer
// entries, graphics-card entries and display-list entries, and the name of
// the provider's list-changed notification. The texts are stored and read by
// the OpenGL code, so they never change.
//
// Constants; usable on every thread.
#include "QLXSharedExport.h"

#include <QtCore/QString>

// Display records.
QLXSHARED_EXPORT extern const QString kDPDisplayID; // "displayID": unsigned 32-bit
QLXSHARED_EXPORT extern const QString kDPDisplayIsOnline; // "displayIsOnline": unsigned 0 or 1
QLXSHARED_EXPORT extern const QString kDPDisplayIsInMirrorSet; // "displayIsInMirrorSet": unsigned 0 or 1
QLXSHARED_EXPORT extern const QString kDPDisplayMask; // "displayMask": signed 32-bit
QLXSHARED_EXPORT extern const QString kDPMatchedToScreen; // "matchedToScreen": bool
QLXSHARED_EXPORT extern const QString kDPFrame; // "frame": QRectF in desktop points
QLXSHARED_EXPORT extern const QString kDPRenderers; // "renderers": QVariantList of QVariantMap
QLXSHARED_EXPORT extern const QString kDPCardName; // "card": QString
QLXSHARED_EXPORT extern const QString kDPCanCreateContextOnCard; // "canCreateContextOnCard": bool
// Keys without constants: "width", "height" (signed 32-bit), "origin.x",
// "origin.y", "size.width", "size.height" (double); renderer entries add
// "video.memory" and "texture.memory" (megabytes). They contain dots but are
// plain keys, never key paths.

// Renderer entries.
QLXSHARED_EXPORT extern const QString kDPAccelerated; // "accelerated": bool
QLXSHARED_EXPORT extern const QString kDPOnline; // "online": bool
QLXSHARED_EXPORT extern const QString kDPRendererID; // "rendererID": signed 32-bit
QLXSHARED_EXPORT extern const QString kDPSampleModes; // "sampleModes": 1 supersample, 2 multisample
QLXSHARED_EXPORT extern const QString kDPSupportsAlphaSamples; // "supportsAlphaSamples": signed 32-bit

// Graphics-card entries (with kDPDisplayID and kDPRendererID).
QLXSHARED_EXPORT extern const QString kDPGraphicsCardName; // "name"

// Posted by the provider at the end of every refresh.
QLXSHARED_EXPORT extern const QString kDPNDisplayListChanged; // "kDPNDisplayListChanged"
