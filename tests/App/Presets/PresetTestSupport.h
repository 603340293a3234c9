#pragma once
// Shared pieces of the preset tests: a preset with every stored property off
// its default, and comparisons of stored values that look into objects.
#include "Models/FileNameToken.h"
#include "Presets/Capabilities.h"
#include "Presets/Preset.h"
#include "Presets/PresetAudioMapping.h"

#include "Platform/Audio/Format/AudioChannelLayout.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Media/AssetWriterSettings.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedModern/Audio/Format/QLXAudioChannelLayout.h"
#include "QLXSharedModern/Audio/Format/QLXAudioFormat.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

namespace presettest {

// A file made for a bookmark (the caller's folder).
inline QString makeFile(const QString &folder, const QString &name)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("x");
    return path;
}

inline const QVariantMap &fakeApp()
{
    static const QVariantMap app {
        {QStringLiteral("name"), QStringLiteral("Clip Viewer")},
        {QStringLiteral("location"), QStringLiteral("/usr/share/applications/clipviewer.desktop")},
        {QStringLiteral("identifier"), QStringLiteral("clipviewer")}};
    return app;
}

// Listed first, so it is what a new preset opens recordings with; the preset
// below picks `fakeApp()` instead, whatever an earlier case left listed.
inline const QVariantMap &fakeViewerApp()
{
    static const QVariantMap app {
        {QStringLiteral("name"), QStringLiteral("Movie Player")},
        {QStringLiteral("location"), QStringLiteral("/usr/share/applications/movieplayer.desktop")},
        {QStringLiteral("identifier"), QStringLiteral("movieplayer")}};
    return app;
}

// Every one of the stored properties set away from what a new preset has.
// Files for the bookmarks are made under `folder`.
inline PresetPtr offDefaultPreset(const QString &folder)
{
    Capabilities::sharedCapabilities().setVideoEditingApps({fakeViewerApp(), fakeApp()});
    PresetPtr p = Preset::initWithName(QStringLiteral("Everything changed"));
    auto project = Project::project();
    project->setEncodingFrameDuration(plat::MediaTime::make(1, 25));
    p->setProject(project);
    QVariantMap screenInfo = p->selectedScreenID();
    p->setCaptureFromDisplay(false);
    p->setSelectedScreenID(screenInfo);
    p->setSelectedArea(QRectF(10, 20, 300, 200));
    p->setSelectedAreaIsFullscreen(false);
    p->setRecordCamera(true);
    p->setRecordCameraStartPosition(2);
    p->setRecordCameraPIPState(
        {{kCameraPIPStateOpacity, 0.5}, {kCameraPIPStateScale, QStringLiteral("{0.5, 1, 0.5}")}});
    p->setSelectedCameraIDStack({QStringLiteral("camera-b"), QStringLiteral("camera-a")});
    p->setSelectedIOSDeviceIDStack({QStringLiteral("phone-1")});
    p->setLastKnownIOSDeviceScreenSize(QSizeF(750, 1334));
    p->setSelectedVideoCaptureFrameRate(-1.0f);
    p->setCustomVideoCaptureFrameRate(2);
    p->setCustomVideoCaptureFrameRateFrequency(5);
    p->setChangeDesktopBackgroundType(2);
    p->setDesktopBackground(BookmarkablePath::bookmarkablePathFromString(makeFile(folder, QStringLiteral("back.png"))));
    p->setDesktopBackgroundSolidColor(QColor::fromRgbF(1, 0, 0));
    p->setHideDesktopIcons(true);
    p->setMinimizeWindowsWhenStartingRecording(false);
    p->setRecordApplicationAudio(false);
    p->setApplicationAudioVolume(0.5f);
    p->setMonitorApplicationAudio(false);
    p->setRecordAudioInputDevice(false);
    QStringList inputs = p->selectedAudioInputDeviceIDStack();
    inputs.append(QStringLiteral("gone-microphone"));
    p->setSelectedAudioInputDeviceIDStack(inputs);
    p->setAudioInputDeviceVolume(0.25f);
    p->setMonitorAudioInputDevice(true);
    p->setApplyDynamics(true);
    p->setDynamicsSettings({{QStringLiteral("threshold"), -12.5}});
    p->setApplyCompressor(true);
    p->setCompressorSettings({{QStringLiteral("ratio"), 4}});
    p->setApplyGraphicEQ(true);
    p->setGraphicEQSettings({{QStringLiteral("band0"), QStringLiteral("+3")}});
    const QTimeZone utc = QTimeZone::utc();
    p->setStartRecordingTimerType(2);
    p->setStartRecordingDurationQuantity(7);
    p->setStartRecordingDurationMultiplier(60);
    p->setStartRecordingTimeTime(QDateTime(QDate(2026, 3, 4), QTime(9, 30, 15), utc));
    p->setStartRecordingTimeDay(1);
    p->setStopRecordingTimerType(1);
    p->setStopRecordingDurationQuantity(9);
    p->setStopRecordingDurationMultiplier(3600);
    p->setStopRecordingTimeTime(QDateTime(QDate(2026, 3, 4), QTime(11, 45, 0), utc));
    p->setStopRecordingTimeDay(1);
    p->setPlayStopRecordingHintSound(true);
    p->setStopRecordingHintSecondsBefore(30);
    p->setStopRecordingHintSound(QStringLiteral("bell"));
    p->setShowMousePointer(false);
    p->setAnimateMouseClicks(true);
    p->setAnimateMouseClicksAnimationIdentifier(kMouseAnimationCircleFilled);
    p->setMouseClickAnimationColor(QColor::fromRgbF(0, 0, 1, 0.5f));
    p->setShowMouseClickModifiers(true);
    p->setShowMouseClickName(true);
    p->setShowMouseClickCount(true);
    p->setShowKeypressesNearMouse(true);
    p->setVisualiseMouseWheelScroll(true);
    p->setMakeSoundOnMouseClick(true);
    p->setVisualiseTrackpadGestures(true);
    p->setVisualiseKeyPresses(true);
    p->setVisualiseKeyPressesType(1);
    p->setForceKeysToUppercase(true);
    p->setRemoveDuplicateKeyPresses(true);
    p->setUseTextWatermark(true);
    p->setWatermarkText(QStringLiteral("© Démo"));
    p->setUseImageWatermark(true);
    p->setWatermarkImage(BookmarkablePath::bookmarkablePathFromString(makeFile(folder, QStringLiteral("mark.png"))));
    p->setUseTimestampWatermark(true);
    QDir().mkpath(QDir(folder).filePath(QStringLiteral("out")));
    p->setOutputFileDestination(
        BookmarkablePath::bookmarkablePathFromString(QDir(folder).filePath(QStringLiteral("out"))));
    p->setOutputFileNamePattern({plat::variantFromObject(FileNameToken::tokenWithType(FileNameToken::Preset)),
                                 QStringLiteral(" - "),
                                 plat::variantFromObject(FileNameToken::tokenWithType(FileNameToken::Date))});
    p->setAutomaticallyAppendNumberToFileName(false);
    p->setOutputFileNameNumberCount(42);
    p->setOutputFileNameNumberPadding(5);
    p->setOutputFileContainer(plat::kFileTypeMPEG4);
    p->setOutputVideoCodec(plat::kVideoCodecH264);
    p->setSelectedOutputVideoFrameRate(-1.0f);
    p->setCustomOutputVideoFrameRate(12);
    p->setCustomOutputVideoFrameRateFrequency(2);
    p->setOutputVideoSize(QStringLiteral("half"));
    p->setOutputUseRetinaResolution(true);
    p->setAutomaticallyReencodeAfterRecording(true);
    p->setOutputVideoQuality(55.0f);
    // Merging on (through the table, as bindings do) switches to AAC and saves
    // the settings; the format chosen afterwards is kept.
    p->setStoredValue(Preset::MergeAudioTracks, true);
    p->setOutputAudioEncodingFormat(QLXAudioFormat::formatWithID(plat::kAudioFormatIDLinearPCM));
    p->setOutputAudioSampleRate(48000);
    p->setOutputAudioChannelLayout(QLXAudioChannelLayout::channelLayoutUsingTag(plat::audio::kChannelLayoutTagMono));
    p->setOutputAudioBitRate(0);
    if (const auto mapping = p->audioInputDeviceChannelMapping()) {
        mapping->channelAtIndex(0)->setVolume(0.75f);
        mapping->channelAtIndex(0)->setMuted(true);
    }
    p->setPreviousOutputAudioSettings({{QStringLiteral("sampleRate"), 44100}, {QStringLiteral("bitRate"), 128000}});
    p->setPostRecordingAction(3);
    p->setPostRecordAppLocation(fakeApp());
    p->setNsSharingServiceNameToShareTo(QStringLiteral("Facebook"));
    p->setShowCountdownTimer(false);
    return p;
}

// A comparable form of a stored value: objects by what they hold.
inline QVariant comparable(const QVariant &value)
{
    if (const auto project = plat::objectFromVariant<Project>(value))
        return QVariant(project->encodingFrameDuration().seconds());
    if (const auto path = plat::objectFromVariant<BookmarkablePath>(value))
        return QVariant(path->path());
    if (const auto format = plat::objectFromVariant<QLXAudioFormat>(value))
        return QVariant(format->formatID());
    if (const auto layout = plat::objectFromVariant<QLXAudioChannelLayout>(value))
        return QVariant(layout->asData());
    if (const auto mapping = plat::objectFromVariant<PresetAudioMapping>(value)) {
        QStringList channels;
        for (const auto &channel : mapping->channels())
            channels << QStringLiteral("%1/%2/%3/%4")
                            .arg(channel->label())
                            .arg(channel->volume())
                            .arg(channel->muted())
                            .arg(channel->destinationChannel() ? channel->destinationChannel()->label() : 0);
        return QVariant(channels);
    }
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        QVariantList list;
        for (const QVariant &member : value.toList()) {
            if (const auto token = plat::objectFromVariant<FileNameToken>(member))
                list << QStringLiteral("token:%1").arg(token->type());
            else
                list << member;
        }
        return list;
    }
    if (value.metaType() == QMetaType::fromType<QColor>())
        return QVariant(value.value<QColor>().toRgb().name(QColor::HexArgb));
    return value;
}

} // namespace presettest
