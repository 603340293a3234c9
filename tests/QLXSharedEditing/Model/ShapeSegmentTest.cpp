// Shapes: new-segment values by type, line styles filled in for older
// archives, the background reset, kinds, sizes, and the Line point list.
#include "QLXSharedEditing/Source/Model/LineSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"

#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/Foundation/UndoManager.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<ShapeSegment> shapeOfType(int type)
{
    return ShapeSegment::shapeSegmentOfType(type, plat::MediaTime::make(1, 1), plat::MediaTime::make(4, 1));
}

// Through an archive whose reader allows the bag's value classes.
template <class T> std::shared_ptr<T> shapeRoundTrip(const std::shared_ptr<T> &object)
{
    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(object, &error);
    EXPECT_FALSE(data.isEmpty()) << (error ? error->description().toStdString() : "");
    const QVariant decoded = plat::KeyedUnarchiver::unarchivedObjectOfClasses(
        {ShapeSegment::kClassName, Line::kClassName, QStringLiteral("QLXVector3"), QStringLiteral("ZephroSize")}, data,
        &error);
    EXPECT_FALSE(error) << (error ? error->description().toStdString() : "");
    return plat::objectFromVariant<T>(decoded);
}

} // namespace

TEST(ShapeSegment, NewSegmentValuesDependOnTheType)
{
    const struct
    {
        int type;
        bool backgroundAndBorderFromSettings;
        unsigned cap;
    } table[] = {
        {ShapeSegment::kLineShape, false, 2},
        {ShapeSegment::kArrowShape, false, 2},
        {ShapeSegment::kRectangleShape, true, 2},
        {ShapeSegment::kCircleShape, true, 0},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.type);
        const auto shape = shapeOfType(row.type);
        EXPECT_EQ(shape->shapeType(), row.type);
        EXPECT_EQ(shape->lineCapStyle(), row.cap);
        EXPECT_EQ(shape->lineJoinStyle(), 0u);
        EXPECT_FALSE(shape->etchedText());
        EXPECT_EQ(shape->shadowOffset(), QSizeF(0, -5));
        if (row.backgroundAndBorderFromSettings) {
            EXPECT_EQ(shape->backgroundMode(), shape->getDefaultSettingForKey(kSegmentBackgroundMode).toInt());
            EXPECT_EQ(shape->borderWidth(), shape->getDefaultSettingForKey(kSegmentBorderWidthKey).toInt());
        } else {
            EXPECT_EQ(shape->backgroundMode(), 0);
            EXPECT_EQ(shape->borderWidth(), 0);
            EXPECT_EQ(shape->borderRadius(), 0);
        }
        const QColor setting = shape->getDefaultSettingForKey(kShapeForeground).value<QColor>();
        if (setting.isValid()) {
            EXPECT_EQ(shape->foreground().rgba(), setting.rgba());
        }
        EXPECT_EQ(shape->duration(), plat::MediaTime::make(4, 1));
    }
    EXPECT_EQ(shapeOfType(ShapeSegment::kArrowShape)->scaleWhenObjectCreated(), QSizeF(1.0, 0.65));
    EXPECT_EQ(shapeOfType(ShapeSegment::kLineShape)->scaleWhenObjectCreated(), QSizeF(1.0, 0.29));
    EXPECT_EQ(shapeOfType(ShapeSegment::kCircleShape)->scaleWhenObjectCreated(), QSizeF(1.0, 1.0));
}

TEST(ShapeSegment, NamesKindsAndSizes)
{
    EXPECT_EQ(ShapeSegment::descriptionOfShape(1), QStringLiteral("Arrow"));
    EXPECT_EQ(ShapeSegment::descriptionOfShape(5), QStringLiteral("Text"));
    EXPECT_EQ(ShapeSegment::descriptionOfShape(7), QStringLiteral("<unknown>"));
    EXPECT_EQ(ShapeSegment::descriptionOfShape(-1), QStringLiteral("<unknown>"));

    const auto line = shapeOfType(ShapeSegment::kLineShape);
    const auto arrow = shapeOfType(ShapeSegment::kArrowShape);
    EXPECT_FALSE(line->isSameKindOfShapeAs(*arrow));
    EXPECT_TRUE(shapeOfType(2)->isSameKindOfShapeAs(*shapeOfType(2)));
    EXPECT_TRUE(line->isExtendedInFreezeFrame());

    // Outside a project: no natural size; a 256-point square at scale 1.
    EXPECT_EQ(line->naturalSize(), QSizeF(0, 0));
    const auto size = line->defaultSizeForSegment();
    ASSERT_TRUE(size);
    EXPECT_EQ(size->sizeInPoints(), QSizeF(256, 256));
}

TEST(ShapeSegment, SizesFollowTheProjectsRecordedScreen)
{
    const auto project = Project::project();
    const auto shape = shapeOfType(ShapeSegment::kRectangleShape);
    ASSERT_TRUE(project->addSegment(shape));
    EXPECT_EQ(shape->naturalSize(), QSizeF(256, 256)); // no scale stored
    project->setRecordedScreenBackingScale(2.0);
    EXPECT_EQ(shape->naturalSize(), QSizeF(512, 512));
    const auto size = shape->defaultSizeForSegment();
    EXPECT_EQ(size->sizeInPoints(), QSizeF(256, 256));
    EXPECT_EQ(size->sizeInPixels(), QSizeF(512, 512));

    // The background reset is one undoable step.
    project->setUndoManager(std::make_shared<plat::UndoManager>());
    if (const auto undo = project->undoManager()) {
        shape->setBackgroundMode(2);
        shape->setBackgroundTop(QColor(Qt::red));
        const int defaultMode = shape->projectIndependentDefaults().value(kSegmentBackgroundMode).toInt();
        shape->resetBackgroundColour();
        EXPECT_EQ(shape->backgroundMode(), defaultMode);
        ASSERT_TRUE(undo->canUndo());
        undo->undo();
        EXPECT_EQ(shape->backgroundMode(), 2);
        EXPECT_EQ(shape->backgroundTop(), QColor(Qt::red));
        undo->redo();
        EXPECT_EQ(shape->backgroundMode(), defaultMode);
    } else {
        ADD_FAILURE() << "the project keeps no undo manager";
    }
    project->cleanUp();
}

TEST(ShapeSegment, BackgroundResetAndOldLineStyles)
{
    const auto shape = shapeOfType(ShapeSegment::kRectangleShape);
    const int modeBefore = shape->backgroundMode();
    shape->setBackgroundMode(2);
    shape->setBackgroundTop(QColor(Qt::red));
    shape->setBackgroundColourStop(0.8);
    const QVariantMap before = shape->resetBackgroundColour();
    EXPECT_EQ(before.value(kSegmentBackgroundMode).toInt(), 2);
    EXPECT_EQ(before.value(kSegmentBackgroundTop).value<QColor>(), QColor(Qt::red));
    EXPECT_NEAR(before.value(kSegmentBackgroundColourStop).toDouble(), 0.8, 1e-6);
    EXPECT_EQ(shape->backgroundMode(), modeBefore);
    // The answered values restore the earlier look (what undo registers).
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        shape->setValueForKey(it.value(), it.key());
    EXPECT_EQ(shape->backgroundMode(), 2);
    EXPECT_EQ(shape->backgroundTop(), QColor(Qt::red));

    // Shapes read from archives made before the line styles existed.
    for (int type : {ShapeSegment::kRectangleShape, ShapeSegment::kCircleShape}) {
        const auto old = shapeOfType(type);
        old->setObjectProperty(kShapeLineCapStyle, QVariant());
        old->setObjectProperty(kShapeLineJoinStyle, QVariant());
        old->upgradeObjectPropertiesAfterInitWithCoder();
        EXPECT_EQ(old->lineCapStyle(), type == ShapeSegment::kCircleShape ? 0u : 2u);
        EXPECT_EQ(old->lineJoinStyle(), 0u);
    }
    shape->setLineCapStyle(1);
    shape->upgradeObjectPropertiesAfterInitWithCoder();
    EXPECT_EQ(shape->lineCapStyle(), 1u); // a stored style stays
}

TEST(ShapeSegment, ArchivesKeepTheBagAndFillOldLineStyles)
{
    const auto shape = shapeOfType(ShapeSegment::kRectangleShape);
    shape->setBackgroundTop(QColor(Qt::red));
    shape->setLineCapStyle(1);
    const auto decoded = shapeRoundTrip(shape);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->lineCapStyle(), 1u);
    EXPECT_EQ(decoded->uid(), shape->uid());
    EXPECT_EQ(decoded->backgroundTop(), QColor(Qt::red));

    // Archived before the line styles existed.
    for (int type : {ShapeSegment::kRectangleShape, ShapeSegment::kCircleShape}) {
        const auto old = shapeOfType(type);
        old->setObjectProperty(kShapeLineCapStyle, QVariant());
        old->setObjectProperty(kShapeLineJoinStyle, QVariant());
        const auto upgraded = shapeRoundTrip(old);
        ASSERT_TRUE(upgraded);
        EXPECT_EQ(upgraded->lineCapStyle(), type == ShapeSegment::kCircleShape ? 0u : 2u);
        EXPECT_EQ(upgraded->lineJoinStyle(), 0u);
    }
}

TEST(ShapeSegmentLine, PointsCopiesAndArchives)
{
    Line line;
    line.addPoint(std::make_shared<QLXVector3>(1, 2, 3));
    line.addPoint(std::make_shared<QLXVector3>(1, 2, 3));
    line.addPoint(std::make_shared<QLXVector3>(4, 5, 6));
    EXPECT_EQ(line.count(), 2);
    EXPECT_FALSE(line.pointAtIndex(2));
    EXPECT_TRUE(line.firstPoint()->isEqual(QLXVector3(1, 2, 3).copy().get()));
    const auto copy = line.copy();
    EXPECT_TRUE(copy->isEqual(&line));
    EXPECT_EQ(copy->hash(), line.hash());
    EXPECT_NE(copy->firstPoint(), line.firstPoint());
    line.removePoint(QLXVector3(1, 2, 3));
    EXPECT_EQ(line.count(), 1);
    EXPECT_FALSE(copy->isEqual(&line));

    const auto decoded = shapeRoundTrip(copy);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->isEqual(copy.get()));
    const auto empty = shapeRoundTrip(std::make_shared<Line>());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->count(), 0);
    EXPECT_FALSE(empty->lastPoint());
}
