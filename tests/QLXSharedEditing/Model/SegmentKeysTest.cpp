// The keys each kind of segment announces (for redraws, deep copies and the
// scene's undo) can be read back. Text needs the GUI's fonts.
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/CropAreaSegment.h"
#include "QLXSharedEditing/Source/Model/GapSegment.h"
#include "QLXSharedEditing/Source/Model/GestureSegment.h"
#include "QLXSharedEditing/Source/Model/KeypressSegment.h"
#include "QLXSharedEditing/Source/Model/MultipleTrackSegment.h"
#include "QLXSharedEditing/Source/Model/PanZoomSegment.h"
#include "QLXSharedEditing/Source/Model/PictureSegment.h"
#include "QLXSharedEditing/Source/Model/Realtime/QLXAVFRealtimeSamplerSegment.h"
#include "QLXSharedEditing/Source/Model/ScreencastSegment.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"
#include "QLXSharedEditing/Source/Model/StillImageReferenceSegment.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"

#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include <QtGui/QFont>
#include <QtGui/QImage>

#include <gtest/gtest.h>

using plat::MediaTime;
using plat::MediaTimeRange;

// The keys a segment announces for redraws and deep copies (one list) and for
// the scene's undo are read back by whoever hears them: each kind answers
// every one of them.
TEST(SegmentKeysTest, EveryKindAnswersTheKeysItAnnounces)
{
    const MediaTime length = MediaTime::makeWithSeconds(5, 600);
    const MediaTimeRange range(MediaTime::zero(), length);
    const std::vector<std::pair<const char *, std::shared_ptr<BasicSegment>>> kinds = {
        {"plain", BasicSegment::segmentWithTimeRange(range)},
        {"picture", BasicSegment::segmentWithTimeRange<PictureSegment>(range)},
        {"still frame", BasicSegment::segmentWithTimeRange<StillImageReferenceSegment>(range)},
        {"shape", ShapeSegment::shapeSegmentOfType(2, MediaTime::zero(), length)},
        {"gesture", ShapeSegment::shapeSegmentOfType<GestureSegment>(4, MediaTime::zero(), length)},
        {"text", TextSegment::textSegmentWithString(QStringLiteral("Hi"), QFont(), MediaTime::zero(), length)},
        {"key presses", BasicSegment::segmentWithTimeRange<KeypressSegment>(range)},
        {"pan and zoom", BasicSegment::segmentWithTimeRange<PanZoomSegment>(range)},
        {"crop area", BasicSegment::segmentWithTimeRange<SetCropAreaSegment>(range)},
        {"movie", BasicSegment::segmentWithTimeRange<AudioVisualSegment>(range)},
        {"screencast", BasicSegment::segmentWithTimeRange<ScreencastSegment>(range)},
        {"track", BasicSegment::segmentWithTimeRange<TrackSegment>(range)},
        {"gap", BasicSegment::segmentWithTimeRange<GapSegment>(range)},
        {"live screen", QLXAVFRealtimeSamplerSegment::segmentWithTrackName<RealtimeScreenSegment>(
                            QStringLiteral("Screen"), ZephroSize::sizeWithPixels(QSizeF(64, 48), 1.0))},
    };
    for (const auto &[name, segment] : kinds) {
        ASSERT_TRUE(segment) << name;
        QStringList keys = segment->observablePropertiesAffectingVisualization();
        keys << segment->namesOfKeysForOSGUndo();
        keys.removeDuplicates();
        for (const QString &key : keys) {
            plat::ErrorPtr error;
            segment->valueForKeyPath(key, &error);
            EXPECT_FALSE(error) << name << ": " << (error ? error->localizedDescription().toStdString() : "");
        }
    }
    // The picture's key gives the picture.
    const auto picture = BasicSegment::segmentWithTimeRange<PictureSegment>(range);
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(Qt::red);
    picture->setCgImage(image);
    EXPECT_EQ(picture->valueForKey(PictureSegment::kCgImageKey).value<QImage>(), image);
}
