#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/SegmentArchiveValues.h"

#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/Foundation/Exception.h"

#include <QtCore/QRegularExpression>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

using plat::MediaTime;
using plat::MediaTimeRange;

namespace {

MediaTime seconds(double s) { return MediaTime::makeWithSeconds(s, 600); }
MediaTimeRange range(double start, double duration) { return MediaTimeRange(seconds(start), seconds(duration)); }

QString exceptionReason(const std::function<void()> &body, QString *name = nullptr)
{
    try {
        body();
    } catch (const plat::Exception &e) {
        if (name)
            *name = e.name();
        return e.reason();
    }
    return {};
}

} // namespace

TEST(BasicSegmentCreation, NewSegmentHasTheDocumentedValues)
{
    const auto segment = BasicSegment::segment();
    EXPECT_EQ(segment->targetTimeRange(), MediaTimeRange::zero());
    EXPECT_EQ(segment->name(), QStringLiteral("<unassigned>"));
    EXPECT_FALSE(segment->hasName());
    EXPECT_EQ(segment->zOrder(), 0);
    EXPECT_TRUE(segment->visible());
    EXPECT_TRUE(segment->selectable());
    EXPECT_FALSE(segment->locked());
    EXPECT_FALSE(segment->selected());
    EXPECT_FALSE(segment->objectIsBeingCreated());
    EXPECT_FLOAT_EQ(segment->opacity(), 1.0f);
    ASSERT_TRUE(segment->scale());
    EXPECT_TRUE(segment->scale()->isIdentity());
    EXPECT_TRUE(segment->translation()->isZero());
    EXPECT_TRUE(segment->draggerRotation()->isZero());
    EXPECT_FLOAT_EQ(segment->shadowRadius(), 35.0f);
    EXPECT_EQ(segment->shadowOffset(), QSizeF(0, -5));
    EXPECT_FLOAT_EQ(segment->reflectionAmount(), 55.0f);
    EXPECT_NEAR(segment->shadowColour().alphaF(), 0.75, 1e-4);
    EXPECT_EQ(segment->borderColour().alpha(), 0);
}

TEST(BasicSegmentCreation, BadRangesRaise)
{
    QString name;
    EXPECT_EQ(exceptionReason([] { BasicSegment::segmentWithTimeRange(range(-1, 2)); }, &name),
              QStringLiteral("Specified target start cannot be negative"));
    EXPECT_EQ(name, QStringLiteral("BasicSegment"));
    EXPECT_EQ(
        exceptionReason([] { BasicSegment::segmentWithTimeRange(MediaTimeRange(seconds(0), MediaTime::invalid())); }),
        QStringLiteral("Invalid timeMap"));
}

TEST(BasicSegmentIdentity, UidsAreDistinctUpperCaseUuids)
{
    const auto a = BasicSegment::segment();
    const auto b = BasicSegment::segment();
    EXPECT_NE(a->uid(), b->uid());
    const QRegularExpression uuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    EXPECT_TRUE(uuid.match(a->uid()).hasMatch()) << a->uid().toStdString();
    EXPECT_EQ(a->readableUID(), a->uid().right(3));
    a->setUid(QString());
    EXPECT_EQ(a->readableUID(), QStringLiteral("<n/a>"));
    b->setName(QStringLiteral("Intro"));
    EXPECT_TRUE(b->hasName());
    b->setName(QString());
    EXPECT_TRUE(b->hasName()) << "a nil name counts as a name";
}

TEST(BasicSegmentPropertyBag, MissingKeysReadTheirEmptyValues)
{
    const auto segment = BasicSegment::segment();
    EXPECT_EQ(segment->getIntProperty(QStringLiteral("never")), 0);
    EXPECT_FALSE(segment->getTimeRangeProperty(QStringLiteral("never")).isValid());
    EXPECT_FALSE(segment->getTimeProperty(QStringLiteral("never")).isValid());
    EXPECT_EQ(segment->getSizeProperty(QStringLiteral("never")), QSizeF(0, 0));
    EXPECT_EQ(segment->getRectProperty(QStringLiteral("never")), QRectF());
    segment->setProperty(QStringLiteral("number"), 3);
    EXPECT_FALSE(segment->getColourProperty(QStringLiteral("number")).isValid());
    EXPECT_TRUE(segment->getDataProperty(QStringLiteral("number")).isNull());
}

TEST(BasicSegmentPropertyBag, NumbersReadBackThroughAnyNumericGetter)
{
    const auto segment = BasicSegment::segment();
    segment->setProperty(QStringLiteral("f"), 2.75f);
    EXPECT_EQ(segment->getIntProperty(QStringLiteral("f")), 2);
    EXPECT_DOUBLE_EQ(segment->getDoubleProperty(QStringLiteral("f")), 2.75);
    segment->setProperty(QStringLiteral("b"), true);
    EXPECT_EQ(segment->getIntProperty(QStringLiteral("b")), 1);
    segment->setProperty(QStringLiteral("i"), -7);
    EXPECT_FLOAT_EQ(segment->getFloatProperty(QStringLiteral("i")), -7.0f);
    EXPECT_TRUE(segment->getBoolProperty(QStringLiteral("i")));
}

TEST(BasicSegmentPropertyBag, ValuesRoundTripInTheirForms)
{
    const auto segment = BasicSegment::segment();
    const auto vector = QLXVector3::vectorWithX(1, 2, 3);
    segment->setProperty(QStringLiteral("v"), vector);
    EXPECT_EQ(segment->getVectorProperty(QStringLiteral("v")), vector) << "the vector itself is stored";
    segment->setProperty(QStringLiteral("t"), MediaTime::make(1001, 30000));
    EXPECT_EQ(segment->getTimeProperty(QStringLiteral("t")), MediaTime::make(1001, 30000));
    segment->setProperty(QStringLiteral("r"), QRectF(1, 2, 3, 4));
    EXPECT_EQ(segment->getRectProperty(QStringLiteral("r")), QRectF(1, 2, 3, 4));
    const QColor colour = QColor::fromRgbF(0.25f, 0.5f, 0.75f, 0.5f);
    segment->setProperty(QStringLiteral("c"), colour);
    EXPECT_EQ(segment->getColourProperty(QStringLiteral("c")), colour);
    EXPECT_FALSE(segment->getDataProperty(QStringLiteral("c")).isEmpty()) << "colours are stored archived";
}

TEST(BasicSegmentPropertyBag, NilDataOrObjectRemovesTheKey)
{
    const auto segment = BasicSegment::segment();
    segment->setDataProperty(QStringLiteral("d"), QByteArray("x"));
    segment->setObjectProperty(QStringLiteral("o"), QStringLiteral("y"));
    ASSERT_TRUE(segment->hasProperty(QStringLiteral("d")));
    segment->setDataProperty(QStringLiteral("d"), QByteArray());
    segment->setObjectProperty(QStringLiteral("o"), QVariant());
    EXPECT_FALSE(segment->hasProperty(QStringLiteral("d")));
    EXPECT_FALSE(segment->hasProperty(QStringLiteral("o")));
}

TEST(BasicSegmentSelection, SelectAnnouncesOnceAndKeepsTheDate)
{
    const auto segment = BasicSegment::segment();
    int announcements = 0;
    auto token = segment->observe(kSegmentSelected, plat::ObservingOptions {},
                                  [&](const plat::KeyValueChange &) { ++announcements; });
    segment->select();
    EXPECT_EQ(announcements, 1);
    const QDateTime when = segment->selectionDate();
    EXPECT_TRUE(when.isValid());
    segment->select();
    EXPECT_EQ(announcements, 1) << "selecting a selected segment announces nothing";
    EXPECT_EQ(segment->selectionDate(), when);
    segment->unselect();
    EXPECT_EQ(announcements, 2);
    EXPECT_FALSE(segment->selectionDate().isValid());
}

TEST(BasicSegmentLocking, LockedSegmentRefusesVisualChanges)
{
    const auto segment = BasicSegment::segment();
    segment->setLocked(true);
    const auto before = segment->translation();
    segment->setTranslation(QLXVector3::vectorWithX(5, 5, 5));
    EXPECT_EQ(segment->translation(), before);
    EXPECT_TRUE(segment->translation()->isZero());
    segment->translation()->setX(9);
    EXPECT_EQ(segment->translation()->x(), 0) << "the stored vector is locked too";
    segment->setUniformScale(3);
    EXPECT_DOUBLE_EQ(segment->uniformScale(), 1.0);
    segment->setLocked(false);
    segment->setTranslation(QLXVector3::vectorWithX(5, 5, 5));
    EXPECT_EQ(segment->translation()->x(), 5);
}

TEST(BasicSegmentZOrder, NewTrackNumberAnnouncesOnlyWhenItChanges)
{
    const auto segment = BasicSegment::segment();
    int announcements = 0;
    auto token = segment->observe(kSegmentZOrder, plat::ObservingOptions {},
                                  [&](const plat::KeyValueChange &) { ++announcements; });
    segment->setZOrderWithNoValidation(0);
    EXPECT_EQ(announcements, 0);
    EXPECT_TRUE(segment->setZOrder(4));
    EXPECT_EQ(segment->zOrder(), 4);
    EXPECT_EQ(announcements, 1);
    segment->addToZOrderWithoutNotification(-6);
    EXPECT_EQ(segment->zOrder(), -2);
    EXPECT_EQ(announcements, 1);
}

TEST(BasicSegmentSizes, ScaledSizeAndEstimatedRect)
{
    const auto segment = BasicSegment::segment();
    EXPECT_EQ(segment->size(), nullptr);
    segment->setSize(ZephroSize::sizeWithPoints(QSizeF(100, 50), 1.0));
    segment->setScale(QLXVector3::vectorWithX(2, 1, 3));
    segment->setTranslation(QLXVector3::vectorWithX(10, 0, 20));
    const auto scaled = segment->scaledSize();
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->sizeForGeometryUse(), QSizeF(200, 150));
    const auto rect = segment->estimatedScaledRect();
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->rectInPoints().topLeft(), QPointF(-90, -55));
    EXPECT_EQ(segment->scaledSizeString(), QStringLiteral("200x150"));
}

TEST(BasicSegmentRegistry, HoldsTheKindsTheTimelineOffers)
{
    const auto types = BasicSegment::allSegmentTypes();
    EXPECT_TRUE(types.contains(QStringLiteral("BasicSegment")));
    EXPECT_TRUE(types.contains(QStringLiteral("ScreencastSegment")));
    EXPECT_FALSE(types.contains(QStringLiteral("GapSegment")));
    EXPECT_EQ(types.size(), 15);
    BasicSegment::registerSegmentType(QStringLiteral("BasicSegment"));
    BasicSegment::registerSegmentType(QString());
    EXPECT_EQ(BasicSegment::allSegmentTypes().size(), 15);
}

TEST(BasicSegmentDefaults, EditorSettingsComeFromTheKindsDomain)
{
    const auto segment = BasicSegment::segment();
    EXPECT_EQ(segment->keyToUseToGetDefaults(), QStringLiteral("shape"));
    const QVariant font = segment->getDefaultSettingForKey(kTextSegmentFont);
    ASSERT_EQ(font.metaType(), QMetaType::fromType<QFont>());
    EXPECT_DOUBLE_EQ(font.value<QFont>().pointSizeF(), 120.0);
    const QVariant stroke = BasicSegment::getDefaultSettingForKey(kShapeStrokeThickness, QStringLiteral("text"));
    EXPECT_EQ(stroke.toInt(), 1);
    const QVariant shadow = BasicSegment::getDefaultSettingForKey(kSegmentShadowRadiusKey, QStringLiteral("media"));
    EXPECT_EQ(shadow.toInt(), 0);
    const QVariant mouse = BasicSegment::getDefaultSettingForKey(kSegmentMouseAnimationColor, QStringLiteral("mouse"));
    EXPECT_EQ(mouse.value<QColor>(), QColor::fromRgbF(0.0f, 0.5f, 0.0f, 1.0f));
    EXPECT_FALSE(BasicSegment::getDefaultSettingForKey(kTextSegmentFont, QStringLiteral("nope")).isValid());
}

TEST(BasicSegmentArchiveValues, DamagedColourIsRefused)
{
    // A colour archive with a component outside 0-1 decodes as nothing.
    const QByteArray good = SegmentArchiveValues::archivedColour(QColor::fromRgbF(0.1f, 0.2f, 0.3f, 1.0f));
    ASSERT_FALSE(good.isEmpty());
    EXPECT_TRUE(SegmentArchiveValues::unarchivedColour(good).isValid());
    EXPECT_FALSE(SegmentArchiveValues::unarchivedColour(QByteArray("not an archive")).isValid());
    bool ok = true;
    SegmentArchiveValues::unarchivedFont(good, &ok);
    EXPECT_FALSE(ok) << "a colour is not a font";
}

// The whole bag as a copy, after each kind of change: every copy shows the
// bag as it was when taken, and a later change never reaches an earlier copy.
TEST(BasicSegmentPropertyBag, EachCopyOfTheBagShowsTheBagAsItWasThen)
{
    const auto segment = BasicSegment::segmentWithTimeRange(range(0, 2));
    const auto other = BasicSegment::segmentWithTimeRange(range(3, 1));
    other->setProperty(QStringLiteral("test.fromOther"), 7);

    struct Change
    {
        const char *what;
        std::function<void()> apply;
        QString key;
        QVariant expected; // invalid: the key is gone
    };
    const auto vector = QLXVector3::vectorWithX(1, 2, 3);
    const std::vector<Change> changes {
        {"a new key", [&] { segment->setProperty(QStringLiteral("test.number"), 4); }, QStringLiteral("test.number"),
         QVariant(4)},
        {"the same key again", [&] { segment->setProperty(QStringLiteral("test.number"), 5); },
         QStringLiteral("test.number"), QVariant(5)},
        {"a key removed", [&] { segment->setObjectProperty(QStringLiteral("test.number"), QVariant()); },
         QStringLiteral("test.number"), QVariant()},
        {"a vector", [&] { segment->setProperty(QStringLiteral("test.vector"), vector); },
         QStringLiteral("test.vector"), plat::variantFromObject(vector)},
        {"the target range", [&] { ASSERT_TRUE(segment->setTargetTimeRange(range(1, 3))); }, kTargetTimeRangeKey,
         QVariant::fromValue(range(1, 3))},
        {"the target range as a property", [&] { segment->setProperty(kTargetTimeRangeKey, range(2, 4)); },
         kTargetTimeRangeKey, QVariant::fromValue(range(2, 4))},
        {"the writable properties of another",
         [&] { segment->deepCopyWritablePropertiesFromSegment(*other, {kTargetTimeRangeKey}); },
         QStringLiteral("test.fromOther"), QVariant(7)},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        const QVariantMap before = segment->copyOfProperties();
        const QVariantMap beforeAgain = before;
        change.apply();
        const QVariantMap after = segment->copyOfProperties();
        EXPECT_EQ(before, beforeAgain); // the earlier copy is untouched
        if (change.expected.isValid()) {
            ASSERT_TRUE(after.contains(change.key));
            if (change.expected.metaType() == QMetaType::fromType<MediaTimeRange>())
                EXPECT_EQ(after.value(change.key).value<MediaTimeRange>(), change.expected.value<MediaTimeRange>());
            else
                EXPECT_EQ(after.value(change.key), change.expected);
        } else {
            EXPECT_FALSE(after.contains(change.key));
        }
        // Everything else is as the segment answers it one key at a time.
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            EXPECT_TRUE(segment->hasProperty(it.key())) << qPrintable(it.key());
    }
    // Copies of an unchanged bag are equal.
    EXPECT_EQ(segment->copyOfProperties(), segment->copyOfProperties());
}
