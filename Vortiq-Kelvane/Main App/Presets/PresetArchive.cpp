// The keyed-archive form of a preset: the writer walks the table; the reader
// takes each key as it comes and fills in what older archives lack.
//
// The reader never fails on a missing key or on a value of the wrong kind: a
// key holding something else than its property's kind reads as missing (so
// one odd value never costs the user the whole presets file).
#include "Presets/Preset.h"

#include "Models/FileNameToken.h"
#include "Presets/Capabilities.h"
#include "Presets/PresetAudioMapping.h"
#include "Presets/PresetFolders.h"

#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Media/AssetWriterSettings.h"
#include "QLXShared/Source/Audio/ChannelLabel.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/SegmentArchiveValues.h"
#include "QLXSharedModern/AppKit/ScreenUniqueID.h"
#include "QLXSharedModern/Audio/Format/QLXAudioChannelLayout.h"
#include "QLXSharedModern/Audio/Format/QLXAudioFormat.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"

#include <QtCore/QRegularExpression>

#include <cmath>

namespace {

bool presetArchiveIsNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return true;
    default: return false;
    }
}

std::optional<QSizeF> presetArchiveSizeFromString(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*\{\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*\}\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool okW = false, okH = false;
    const double w = match.captured(1).toDouble(&okW);
    const double h = match.captured(2).toDouble(&okH);
    if (!okW || !okH || !std::isfinite(w) || !std::isfinite(h))
        return std::nullopt;
    return QSizeF(w, h);
}

// Each row's archive key, made once: the coders find a key they were given
// before by where its characters sit, without hashing it again.
const std::array<QString, Preset::FieldCount> &presetArchiveKeys()
{
    static const std::array<QString, Preset::FieldCount> keys = [] {
        std::array<QString, Preset::FieldCount> made;
        for (std::size_t i = 0; i < made.size(); ++i)
            made[i] = Preset::storedProperties()[i].archiveKey();
        return made;
    }();
    return keys;
}

// The value of a table row as its property keeps it; invalid when the key is
// missing or holds another kind of value (a missing key decodes as an
// invalid value: no separate look for it).
QVariant presetArchiveDecodeRow(plat::KeyedUnarchiver &coder, Preset::Field field)
{
    using T = Preset::ValueType;
    const Preset::StoredProperty &row = Preset::storedProperties()[field];
    const QVariant raw = coder.decodeVariant(presetArchiveKeys()[field]);
    if (!raw.isValid() || raw.isNull())
        return QVariant();
    switch (row.type) {
    case T::Bool: return presetArchiveIsNumber(raw) ? QVariant(raw.toBool()) : QVariant();
    case T::Int32:
        return presetArchiveIsNumber(raw) && std::isfinite(raw.toDouble())
                   ? QVariant(static_cast<qint32>(raw.toLongLong()))
                   : QVariant();
    case T::UInt64:
        return presetArchiveIsNumber(raw) && raw.toDouble() >= 0
                   ? QVariant::fromValue(static_cast<quint64>(raw.toLongLong()))
                   : QVariant();
    case T::Float: {
        if (!presetArchiveIsNumber(raw) || !std::isfinite(raw.toDouble()))
            return QVariant();
        return QVariant(raw.toFloat());
    }
    case T::Rect: {
        if (raw.metaType() == QMetaType::fromType<QRectF>())
            return raw;
        if (raw.metaType().id() == QMetaType::QString)
            if (const auto rect = ScreenUniqueID::rectFromString(raw.toString()))
                return QVariant(*rect);
        return QVariant();
    }
    case T::Size: {
        if (raw.metaType() == QMetaType::fromType<QSizeF>())
            return raw;
        if (raw.metaType().id() == QMetaType::QString)
            if (const auto size = presetArchiveSizeFromString(raw.toString()))
                return QVariant(*size);
        return QVariant();
    }
    case T::String: return raw.metaType().id() == QMetaType::QString ? raw : QVariant();
    case T::Date: return raw.metaType().id() == QMetaType::QDateTime ? raw : QVariant();
    case T::Colour: return raw.metaType() == QMetaType::fromType<QColor>() ? raw : QVariant();
    case T::Dictionary: return raw.metaType() == QMetaType::fromType<QVariantMap>() ? raw : QVariant();
    case T::StringArray: {
        if (raw.metaType() != QMetaType::fromType<QVariantList>())
            return QVariant();
        QStringList list;
        for (const QVariant &member : raw.toList())
            if (member.metaType().id() == QMetaType::QString)
                list.append(member.toString());
        return QVariant(list);
    }
    case T::Pattern: return raw; // checked by the reader (a string or an array)
    case T::ProjectObject: return plat::objectFromVariant<Project>(raw) ? raw : QVariant();
    case T::Bookmark: return plat::objectFromVariant<BookmarkablePath>(raw) ? raw : QVariant();
    case T::AudioFormat: return plat::objectFromVariant<QLXAudioFormat>(raw) ? raw : QVariant();
    case T::ChannelLayout: return plat::objectFromVariant<QLXAudioChannelLayout>(raw) ? raw : QVariant();
    case T::Mapping: return plat::objectFromVariant<PresetAudioMapping>(raw) ? raw : QVariant();
    }
    return QVariant();
}

bool presetArchiveIsValidPath(const QVariant &value)
{
    const auto path = plat::objectFromVariant<BookmarkablePath>(value);
    if (!path)
        return false;
    (void)path->path(); // resolves the bookmark
    return path->isValid();
}

} // namespace

QStringList Preset::archiveClasses()
{
    return {kClassName,
            QStringLiteral("Project"),
            BookmarkablePath::kArchiveClassName,
            QStringLiteral("QLXAudioFormat"),
            QStringLiteral("QLXAudioChannelLayout"),
            PresetAudioMapping::kClassName,
            PresetAudioMappingChannel::kClassName,
            ChannelLabel::kClassName,
            FileNameToken::kClassName,
            kColourArchiveClassName};
}

void Preset::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    const std::array<QString, FieldCount> &keys = presetArchiveKeys();
    std::array<QVariant, FieldCount> values;
    {
        std::lock_guard<std::mutex> lock(m_lock); // one consistent snapshot
        values = m_values;
    }
    for (int i = 0; i < FieldCount; ++i) {
        const StoredProperty &row = storedProperties()[static_cast<std::size_t>(i)];
        const QVariant &value = values[static_cast<std::size_t>(i)];
        const QString &key = keys[static_cast<std::size_t>(i)];
        switch (row.coder) {
        case CoderType::Bool: coder.encodeBool(value.toBool(), key); break;
        case CoderType::Int: coder.encodeInt32(static_cast<qint32>(value.toLongLong()), key); break;
        case CoderType::Int64: coder.encodeInt64(value.toLongLong(), key); break;
        case CoderType::Float: coder.encodeFloat(value.toFloat(), key); break;
        case CoderType::Rect: coder.encodeRect(value.toRectF(), key); break;
        case CoderType::Size: coder.encodeSize(value.toSizeF(), key); break;
        case CoderType::Object: coder.encodeVariant(value, key); break;
        }
    }
}

bool Preset::initWithCoder(plat::KeyedUnarchiver &coder)
{
    const DeviceSnapshot devices;
    const auto decode = [&](Field field) { return presetArchiveDecodeRow(coder, field); };
    const auto decodeInto = [&](Field field) { setStoredValue(field, decode(field)); };
    // Stores the archived value when there is one; answers whether there was.
    const auto decodeIntoIfPresent = [&](Field field) {
        const QVariant value = decode(field);
        if (value.isValid())
            setStoredValue(field, value);
        return value.isValid();
    };
    const auto decodedOr = [&](Field field, const QVariant &fallback) {
        const QVariant value = decode(field);
        return value.isValid() ? value : fallback;
    };

    // 1-2. Name and project; the project's segments start unselected.
    decodeInto(Name);
    std::shared_ptr<Project> project = plat::objectFromVariant<Project>(decode(ProjectField));
    if (!project)
        project = Project::project();
    project->unselectAllSegments();
    setProject(project);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_active = false;
    }
    decodeInto(CaptureFromDisplay);

    // 3. The screen, by its description; a gone display becomes the main screen.
    store(SelectedScreenID, decode(SelectedScreenID));
    if (!selectedScreen())
        setSelectedScreen(plat::ScreenList::shared().mainScreen());

    // 4-5. The area, clipped to the screen; full screen when it fills it.
    const plat::ScreenPtr screen = selectedScreen();
    const QSizeF screenSize = screen ? screen->frame.size() : QSizeF(0, 0);
    const QRectF decodedArea = decode(SelectedArea).toRectF();
    setSelectedArea(decodedArea.intersected(QRectF(QPointF(0, 0), screenSize)));
    if (!decodeIntoIfPresent(SelectedAreaIsFullscreen))
        setSelectedAreaIsFullscreen(selectedArea().size() == screenSize);

    // 6-9.
    decodeInto(RecordCamera);
    setRecordCameraStartPosition(0);
    decodeIntoIfPresent(RecordCameraStartPosition);
    decodeIntoIfPresent(RecordCameraPIPState);
    store(SelectedCameraIDStack, decode(SelectedCameraIDStack));
    store(SelectedIOSDeviceIDStack, decode(SelectedIOSDeviceIDStack));
    for (Field f : {LastKnownIOSDeviceScreenSize, SelectedVideoCaptureFrameRate, CustomVideoCaptureFrameRate,
                    CustomVideoCaptureFrameRateFrequency, ChangeDesktopBackgroundType})
        decodeInto(f);

    // 10-11. A desktop image that cannot be reached is dropped.
    const QVariant background = decode(DesktopBackground);
    if (presetArchiveIsValidPath(background)) {
        store(DesktopBackground, background);
    } else {
        store(DesktopBackground, QVariant());
        if (changeDesktopBackgroundType() == 2)
            setChangeDesktopBackgroundType(0);
    }
    decodeInto(DesktopBackgroundSolidColor);
    decodeInto(HideDesktopIcons);
    setMinimizeWindowsWhenStartingRecording(decodedOr(MinimizeWindowsWhenStartingRecording, true).toBool());

    // 12. Rows 21-46.
    for (int i = RecordApplicationAudio; i <= StopRecordingHintSound; ++i)
        decodeInto(static_cast<Field>(i));

    // 13-14.
    setShowCountdownTimer(decodedOr(ShowCountdownTimer, true).toBool());
    decodeInto(ShowMousePointer);
    decodeInto(AnimateMouseClicks);
    setAnimateMouseClicksAnimationIdentifier(
        Capabilities::verifyMouseClickAnimationIdentifier(decode(AnimateMouseClicksAnimationIdentifier).toString()));

    // 15. Rows 50-64, the watermark image (dropped when unreachable), row 66.
    for (int i = MouseClickAnimationColor; i <= UseImageWatermark; ++i)
        decodeInto(static_cast<Field>(i));
    const QVariant watermark = decode(WatermarkImage);
    if (presetArchiveIsValidPath(watermark)) {
        store(WatermarkImage, watermark);
    } else {
        store(WatermarkImage, QVariant());
        setUseImageWatermark(false);
    }
    decodeInto(UseTimestampWatermark);

    // 16. Destination, pattern and numbering.
    const QVariant destination = decode(OutputFileDestination);
    if (presetArchiveIsValidPath(destination))
        store(OutputFileDestination, destination);
    else
        setOutputFileDestination(BookmarkablePath::bookmarkablePathFromString(PresetFolders::vortiqMoviesPath()));
    const QVariant pattern = decode(OutputFileNamePattern);
    if (pattern.metaType().id() == QMetaType::QString)
        setOutputFileNamePattern(QVariantList {pattern.toString()});
    else if (pattern.metaType() == QMetaType::fromType<QVariantList>())
        setOutputFileNamePattern(pattern.toList());
    else
        store(OutputFileNamePattern, QVariant());
    setAutomaticallyAppendNumberToFileName(decodedOr(AutomaticallyAppendNumberToFileName, true).toBool());
    setOutputFileNameNumberCount(decodedOr(OutputFileNameNumberCount, 1).toULongLong());
    setOutputFileNameNumberPadding(decodedOr(OutputFileNameNumberPadding, 3).toULongLong());

    // 17. Rows 72-89, then the application and the sharing service.
    for (int i = OutputFileContainer; i <= PostRecordAppLocation; ++i) {
        const Field field = static_cast<Field>(i);
        if (field == MergeAudioTracks)
            store(field, decode(field).toBool()); // keeps the decoded audio settings
        else
            decodeInto(field);
    }
    Capabilities &capabilities = Capabilities::sharedCapabilities();
    if (!capabilities.videoEditingApps().contains(postRecordAppLocation()))
        setPostRecordAppLocation(capabilities.defaultVideoViewerApp());
    const QVariant service = decode(NsSharingServiceNameToShareTo);
    if (service.isValid())
        store(NsSharingServiceNameToShareTo, service);
    else
        setNsSharingServiceNameToShareTo(capabilities.defaultVideoSharingServiceTitle());

    // 18. What old archives lack.
    for (Field stack : {SelectedCameraIDStack, SelectedIOSDeviceIDStack, SelectedAudioInputDeviceIDStack})
        if (!storedValue(stack).isValid())
            store(stack, QStringList());
    if (selectedVideoCaptureFrameRate() == 0.0f)
        setSelectedVideoCaptureFrameRate(30.0f);
    if (customVideoCaptureFrameRate() == 0)
        setCustomVideoCaptureFrameRate(25);
    if (customVideoCaptureFrameRateFrequency() == 0)
        setCustomVideoCaptureFrameRateFrequency(1);
    if (!outputAudioEncodingFormat()) {
        setOutputAudioEncodingFormat(QLXAudioFormat::formatWithID(plat::kAudioFormatIDMPEG4AAC));
        setOutputAudioBitRate(192000);
        setOutputAudioSampleRate(44100);
    }
    if (!outputAudioChannelLayout())
        setOutputAudioChannelLayout(defaultAudioChannelLayoutForEncodingFormat());
    if (!audioInputDeviceChannelMapping())
        setAudioInputDeviceChannelMapping(defaultAudioInputDeviceChannelMapping());
    if (selectedOutputVideoFrameRate() == 0.0f)
        setSelectedOutputVideoFrameRate(-2.0f);
    if (!mouseClickAnimationColor().isValid())
        setMouseClickAnimationColor(QColor::fromRgbF(0, 1, 0));
    if (!desktopBackgroundSolidColor().isValid())
        setDesktopBackgroundSolidColor(QColor::fromRgbF(2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f));
    // Older archives lack the container, codec, size and custom output rate:
    // a movie needs them, so they take a new preset's values (without them
    // the movie has no extension, a 0 x 0 size and a zero time scale).
    if (outputFileContainer().isEmpty())
        store(OutputFileContainer, plat::kFileTypeQuickTimeMovie);
    if (outputVideoCodec().isEmpty())
        setOutputVideoCodec(QStringLiteral("automatic"));
    if (outputVideoSize().isEmpty())
        setOutputVideoSize(QStringLiteral("same"));
    if (customOutputVideoFrameRate() <= 0)
        setCustomOutputVideoFrameRate(25);
    if (customOutputVideoFrameRateFrequency() <= 0)
        setCustomOutputVideoFrameRateFrequency(1);
    if (!selectedCamera())
        selectFirstDevice(SelectedCameraIDStack);
    if (!selectedIOSDevice())
        selectFirstDevice(SelectedIOSDeviceIDStack);
    if (!selectedAudioInputDevice())
        selectFirstDevice(SelectedAudioInputDeviceIDStack);
    return true;
}
