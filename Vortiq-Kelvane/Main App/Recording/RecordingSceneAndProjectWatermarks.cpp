// The live project's three watermarks (a text, a picture and the time of
// day) and the placeholder shown while an iOS capture waits for its device.
// A watermark that is switched off is hidden and unselectable but kept with
// the place and size the user gave it.
#include "Recording/RecordingSceneAndProject.h"

#include "Presets/Preset.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"
#include "QLXSharedEditing/Source/AssetManager/Assets/AssetProxy.h"
#include "QLXSharedEditing/Source/Model/PictureSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGImageMediaItem.h"

#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtGui/QFont>

namespace {

const QString kWatermarkFontFamily = QStringLiteral("Helvetica Neue");
constexpr double kTextWatermarkFontSize = 256.0;
constexpr double kTimestampFontSize = 64.0;
constexpr double kPlaceholderFontSize = 96.0;

QFont watermarkFont(double pointSize)
{
    QFont font(kWatermarkFontFamily);
    font.setPointSizeF(pointSize);
    return font;
}

// White text with a thin outline and a soft shadow below it.
void applyWatermarkTextLook(TextSegment &segment)
{
    segment.setForeground(Qt::white);
    segment.setStrokeThickness(1.0f);
    segment.setShadowRadius(3.0f);
    segment.setShadowColour(Qt::black);
    segment.setShadowOffset(QSizeF(0, -2));
}

plat::MediaTimeRange watermarkRange(const Project &project)
{
    plat::MediaTime duration = project.durationOfSegments();
    if (!duration.isValid() || duration <= plat::MediaTime::zero())
        duration = plat::MediaTime::make(1000, 1000);
    return plat::MediaTimeRange(plat::MediaTime::zero(), duration);
}

QString timestampText()
{
    // The locale's time with seconds and without the time zone: hours,
    // minutes and seconds, in the user's order and clock.
    const QLocale locale;
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return locale.toString(QTime::currentTime(), format.simplified());
}

} // namespace

bool RecordingSceneAndProject::updateTextWatermark(plat::ErrorPtr *error)
{
    const auto preset = m_preset;
    const auto live = project();
    auto segment = std::dynamic_pointer_cast<TextSegment>(lookup(kKelvaneSegmentTextWatermark));
    const bool on = preset->useTextWatermark();
    if (on) {
        if (!segment) {
            segment = TextSegment::textSegmentWithString(preset->watermarkText(), watermarkFont(kTextWatermarkFontSize),
                                                         plat::MediaTime::zero(), watermarkRange(*live).duration());
            applyWatermarkTextLook(*segment);
            if (!addLiveSegment(segment, kKelvaneSegmentTextWatermark, kKelvaneSegmentTextWatermarkZOrder, error))
                return false;
        }
        segment->setText(preset->watermarkText());
    }
    if (segment) {
        segment->setVisible(on);
        setIsSelectable(segment, on);
    }
    return true;
}

bool RecordingSceneAndProject::updateImageWatermark(plat::ErrorPtr *error)
{
    const auto preset = m_preset;
    const auto live = project();
    auto segment = std::dynamic_pointer_cast<PictureSegment>(lookup(kKelvaneSegmentImageWatermark));
    const auto manager = live->assetManager();
    const bool on = preset->useImageWatermark();
    bool result = true;
    const auto image = preset->watermarkImage();
    if (image && on && manager) {
        image->surroundWithStartStopAccess([&] {
            if (!image->isValid())
                return;
            const QString path = image->path();
            plat::ErrorPtr loadError;
            const auto asset = path.isEmpty() ? nullptr : manager->loadAndWaitForAsset(path, &loadError);
            if (!asset) {
                QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error loading image watermark %@: %@", image->URL(), loadError);
                return;
            }
            if (segment) {
                const auto current = segment->asset();
                if (std::dynamic_pointer_cast<AssetProxy>(current)) {
                    manager->expireAssetFromCache(current);
                    segment->replaceAssetReference(asset);
                }
                const auto before = segment->defaultSizeForSegment();
                const auto now = segment->asset();
                if (!now || !now->isEqualToAsset(asset.get()))
                    segment->replaceAssetReference(asset);
                const auto after = segment->defaultSizeForSegment();
                if (after && (!before || !after->isEqualToSize(before.get()))) {
                    segment->setSize(after->copy());
                    segment->setScale(QLXVector3::identity());
                }
                if (m_scene) {
                    if (auto item = std::dynamic_pointer_cast<OSGImageMediaItem>(
                            m_scene->findOSGMediaItemForSegment(segment)))
                        item->invalidateImage();
                }
                return;
            }
            auto made = PictureSegment::pictureSegmentFromPictureAsset(asset, watermarkRange(*live), error);
            if (!made) {
                result = false;
                return;
            }
            made->setShadowRadius(3.0f);
            made->setShadowOffset(QSizeF(0, -2));
            if (!addLiveSegment(made, kKelvaneSegmentImageWatermark, kKelvaneSegmentImageWatermarkZOrder, error)) {
                result = false;
                return;
            }
            segment = made;
        });
    }
    if (segment) {
        segment->setVisible(on);
        setIsSelectable(segment, on);
    }
    return result;
}

bool RecordingSceneAndProject::updateTimestampWatermark(plat::ErrorPtr *error)
{
    const auto preset = m_preset;
    const auto live = project();
    auto segment = std::dynamic_pointer_cast<TextSegment>(lookup(kKelvaneSegmentTimestampWatermark));
    const bool on = preset->useTimestampWatermark();
    if (on) {
        if (segment) {
            updateTimestampValue();
        } else {
            segment = TextSegment::textSegmentWithString(QStringLiteral("Timestamp"), watermarkFont(kTimestampFontSize),
                                                         plat::MediaTime::zero(), watermarkRange(*live).duration());
            applyWatermarkTextLook(*segment);
            segment->setBackgroundMode(1);
            segment->setBackgroundTop(QColor(0, 0, 0, 102));
            if (!addLiveSegment(segment, kKelvaneSegmentTimestampWatermark, kKelvaneSegmentTimestampWatermarkZOrder,
                                error))
                return false;
            updateTimestampValue();
            live->setDefaultsForNewTimestampSegment(segment);
        }
    }
    if (segment) {
        segment->setVisible(on);
        setIsSelectable(segment, on);
    }
    return true;
}

void RecordingSceneAndProject::updateTimestampValue()
{
    auto segment = std::dynamic_pointer_cast<TextSegment>(lookup(kKelvaneSegmentTimestampWatermark));
    if (!segment)
        return;
    const QString now = timestampText();
    if (segment->text() != now)
        segment->setText(now);
}

bool RecordingSceneAndProject::updateStaticText(const QString &text, float opacity, const QSizeF &canvasPoints,
                                                plat::ErrorPtr *error)
{
    const auto live = project();
    auto segment = std::dynamic_pointer_cast<TextSegment>(lookup(kKelvaneSegmentStaticText));
    if (text.isEmpty()) {
        if (segment)
            segment->setOpacity(0.0f);
        return true;
    }
    if (!segment) {
        segment = TextSegment::textSegmentWithString(text, watermarkFont(kPlaceholderFontSize), plat::MediaTime::zero(),
                                                     watermarkRange(*live).duration());
        applyWatermarkTextLook(*segment);
        segment->setSelectable(false);
        if (!addLiveSegment(segment, kKelvaneSegmentStaticText, kKelvaneSegmentStaticTextZOrder, error))
            return false;
    }
    segment->setText(text);
    segment->setOpacity(opacity);
    if (!canvasPoints.isEmpty())
        segment->makeTextFitInside(canvasPoints);
    return true;
}
