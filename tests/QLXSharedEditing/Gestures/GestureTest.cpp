// Touch gestures: reading gesture files, the derived state (touch counts,
// extents, opacity curves), saving and renaming with the file following the
// name, name checks that keep files inside their folder, and archives.
#include "QLXSharedEditing/Source/Gestures/Gesture.h"

#include "QLXSharedModern/Keyframing/KeyframeContainerImpl.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kGestureTestView = QStringLiteral("{{0, 0}, {1024, 768}}");

QVariantMap gestureSample(double t, QStringList points, bool withView = true)
{
    QVariantMap sample {{QStringLiteral("t"), t}, {QStringLiteral("loc"), points}};
    if (withView)
        sample.insert(QStringLiteral("viewSize"), kGestureTestView);
    return sample;
}

QVariantMap gestureEnd(double t, bool withLocations = true)
{
    QVariantMap sample {{QStringLiteral("t"), t}, {QStringLiteral("end"), QVariant::fromValue(nullptr)}};
    if (withLocations)
        sample.insert(QStringLiteral("loc"), QStringList {});
    return sample;
}

bool gestureWriteFile(const QString &path, const QVariantList &samples)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
           && file.write(QJsonDocument(QJsonArray::fromVariantList(samples)).toJson()) > 0;
}

double gestureCurveValue(const GesturePtr &gesture, unsigned index, double t)
{
    auto curve = gesture->normalizedOpacityKeyframeForTouchIndex(index);
    return curve ? curve->getValueForTime(t).toDouble() : -1.0;
}

} // namespace

TEST(GestureFile, BaseNameComesFromTheFileName)
{
    QTemporaryDir dir;
    const QVariantList samples {gestureSample(0.0, {QStringLiteral("{10, 10}")}), gestureEnd(0.1)};
    struct Case
    {
        const char *fileName;
        const char *baseName; // null: refused
    };
    const Case cases[] = {
        {"Swipe-2.json", "Swipe"},
        {"My-Gesture-3.json", "My-Gesture"},
        {"Tap.json", "Tap"},
        {"readme.txt", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fileName);
        const QString path = dir.filePath(QString::fromLatin1(c.fileName));
        ASSERT_TRUE(gestureWriteFile(path, samples));
        plat::ErrorPtr error;
        const GesturePtr gesture = Gesture::gestureFromFile(path, &error);
        if (!c.baseName) {
            EXPECT_FALSE(gesture);
            ASSERT_TRUE(error);
            EXPECT_TRUE(error->description().contains(QStringLiteral("doesn't match our regex")));
            continue;
        }
        ASSERT_TRUE(gesture) << (error ? error->description().toStdString() : "");
        EXPECT_EQ(gesture->baseName(), QString::fromLatin1(c.baseName));
        EXPECT_FALSE(gesture->originatingFileBookmark().isEmpty());
        EXPECT_TRUE(gesture->builtIn());
    }
}

TEST(GestureFile, UnreadableAndWrongShapedFilesAreRefused)
{
    QTemporaryDir dir;
    plat::ErrorPtr error;
    EXPECT_FALSE(Gesture::gestureFromFile(dir.filePath(QStringLiteral("Missing-1.json")), &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->description().contains(QStringLiteral("can't read it")));

    QFile object(dir.filePath(QStringLiteral("Object-1.json")));
    ASSERT_TRUE(object.open(QIODevice::WriteOnly));
    object.write("{\"t\": 1}");
    object.close();
    error.reset();
    EXPECT_FALSE(Gesture::gestureFromFile(object.fileName(), &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->description().contains(QStringLiteral("isnt of the expected type")));

    QFile broken(dir.filePath(QStringLiteral("Broken-1.json")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("[{\"t\": ");
    broken.close();
    error.reset();
    EXPECT_FALSE(Gesture::gestureFromFile(broken.fileName(), &error));
    EXPECT_TRUE(error);
}

TEST(GestureDerivedState, TouchCountsCurvesAndEndSamples)
{
    // Three, two and one touches, then an end sample with no touches.
    const QVariantList samples {
        gestureSample(0.0, {QStringLiteral("{10, 20}"), QStringLiteral("{30, 40}"), QStringLiteral("{50, 60}")}),
        gestureSample(0.5, {QStringLiteral("{12, 22}"), QStringLiteral("{32, 42}")}),
        gestureSample(1.0, {QStringLiteral("{14, 24}")}),
        gestureEnd(1.5),
        gestureSample(2.0, {QStringLiteral("{900, 900}")}), // after the end: ignored
    };
    const GesturePtr gesture = Gesture::gestureFromRecordedData(samples, QStringLiteral("Pinch"));
    EXPECT_EQ(gesture->minimumNumberOfTouches(), 1);
    EXPECT_EQ(gesture->maximumNumberOfTouches(), 3);
    EXPECT_DOUBLE_EQ(gesture->duration(), 1.5);
    EXPECT_EQ(gesture->normalizedOpacityKeyframes().size(), 3u);
    EXPECT_EQ(gesture->items().size(), 4u);
    EXPECT_EQ(gesture->viewSize(), QRectF(0, 0, 1024, 768));
    EXPECT_EQ(gesture->locationExtents(), QRectF(10, 20, 40, 40));
    EXPECT_EQ(gesture->name(), QStringLiteral("Pinch - 3"));
    EXPECT_EQ(gesture->filenameForBasename(gesture->baseName()), QStringLiteral("Pinch-3.json"));

    // Finger 0 is present until the end, finger 1 up to 0.5, finger 2 at 0
    // only; between samples the (linear) curves blend.
    const struct
    {
        unsigned index;
        double t;
        double value;
    } table[] = {{0, 0.0, 1}, {0, 1.0, 1}, {0, 1.5, 0},    {1, 0.5, 1}, {1, 1.0, 0},
                 {1, 1.4, 0}, {2, 0.0, 1}, {2, 0.25, 0.5}, {2, 0.5, 0}};
    for (const auto &row : table) {
        SCOPED_TRACE(testing::Message() << "touch " << row.index << " at " << row.t);
        EXPECT_NEAR(gestureCurveValue(gesture, row.index, row.t), row.value, 1e-6);
    }
    EXPECT_FALSE(gesture->normalizedOpacityKeyframeForTouchIndex(3));

    // An end sample without "loc" adds no keyframe but still ends the walk.
    const GesturePtr noLoc = Gesture::gestureFromRecordedData(
        {gestureSample(0.0, {QStringLiteral("{10, 20}")}), gestureSample(0.5, {QStringLiteral("{11, 21}")}),
         gestureEnd(1.0, false), gestureSample(2.0, {QStringLiteral("{500, 500}"), QStringLiteral("{1, 1}")})},
        QStringLiteral("Tap"));
    EXPECT_EQ(noLoc->maximumNumberOfTouches(), 1);
    EXPECT_DOUBLE_EQ(noLoc->duration(), 0.5);
    EXPECT_NEAR(gestureCurveValue(noLoc, 0, 1.5), 1.0, 1e-9);
}

TEST(GestureDerivedState, SamplesBeforeTheFirstViewFrameTakeNoPart)
{
    const GesturePtr gesture = Gesture::gestureFromRecordedData(
        {gestureSample(0.0, {QStringLiteral("{1, 1}")}, false),
         gestureSample(5.0, {QStringLiteral("{2000, 2000}")}, false),
         gestureSample(0.2, {QStringLiteral("{100, 100}")}), gestureSample(0.4, {QStringLiteral("{200, 150}")}, false),
         gestureEnd(0.6)},
        QStringLiteral("Late"));
    EXPECT_EQ(gesture->items().size(), 3u);
    EXPECT_DOUBLE_EQ(gesture->duration(), 0.6);
    EXPECT_EQ(gesture->locationExtents(), QRectF(100, 100, 100, 50));
    // The view frame is filled into later samples' items, not into the data.
    EXPECT_TRUE(gesture->items().at(1)->hasViewSize());
    EXPECT_FALSE(gesture->originalTouchDictionaries().at(3).toMap().contains(QStringLiteral("viewSize")));
}

TEST(GestureDerivedState, ExtentsAndNormalisation)
{
    const GesturePtr onAxis = Gesture::gestureFromRecordedData(
        {gestureSample(0.0, {QStringLiteral("{0, 10}")}), gestureSample(0.1, {QStringLiteral("{0, 90}")})},
        QStringLiteral("Axis"));
    EXPECT_EQ(onAxis->locationExtents(), QRectF());
    EXPECT_EQ(onAxis->normalizeToLocationExtentsAndUniform(QPointF(3, 4)), QPointF(3, 4));

    const GesturePtr vertical = Gesture::gestureFromRecordedData(
        {gestureSample(0.0, {QStringLiteral("{100, 10}")}), gestureSample(0.1, {QStringLiteral("{100, 90}")})},
        QStringLiteral("Line"));
    EXPECT_EQ(vertical->locationExtents(), QRectF(100, 10, 1, 80));
    EXPECT_EQ(vertical->normalizeToLocationExtentsAndUniform(QPointF(100, 90)), QPointF(-0.5, 0.5));
    EXPECT_EQ(vertical->normalizeToViewSizeAndUniform(QPointF(512, 384)), QPointF(0, 0));
    EXPECT_EQ(vertical->factorForDrawingViewSizeWithin(QRectF(0, 0, 512, 384)), QPointF(2, 2));
    ASSERT_TRUE(vertical->pointsAtOrAfterTime(0.05));
    EXPECT_DOUBLE_EQ(vertical->pointsAtOrAfterTime(0.05)->time(), 0.1);
    EXPECT_FALSE(vertical->pointsAtOrAfterTime(0.2));
}

TEST(GestureDerivedState, MetadataInTheFileWins)
{
    QTemporaryDir dir;
    QVariantMap first = gestureSample(0.0, {QStringLiteral("{10, 10}"), QStringLiteral("{20, 20}")});
    const QVariantMap curve {{QStringLiteral("motionType"), 1},
                             {QStringLiteral("keyframes"),
                              QVariantList {QVariantMap {{QStringLiteral("t"), 0.0}, {QStringLiteral("v"), "0"}},
                                            QVariantMap {{QStringLiteral("t"), 0.25}, {QStringLiteral("v"), "1"}}}}};
    first.insert(QStringLiteral("metadata"),
                 QVariantMap {{kGestureOpacityKeyframes, QVariantList {curve, QStringLiteral("not a curve")}}});
    const QString path = dir.filePath(QStringLiteral("Meta-2.json"));
    ASSERT_TRUE(gestureWriteFile(path, {first, gestureEnd(1.0)}));
    const GesturePtr gesture = Gesture::gestureFromFile(path);
    ASSERT_TRUE(gesture);
    EXPECT_EQ(gesture->defaultTouchSizeForGestureSegments(), 0);
    EXPECT_EQ(gesture->defaultTouchColor().alphaF(), 0.0f);
    EXPECT_EQ(gesture->defaultTouchColor().redF(), 0.0f);
    ASSERT_EQ(gesture->normalizedOpacityKeyframes().size(), 1u); // taken from the file, not two computed ones
    EXPECT_NEAR(gestureCurveValue(gesture, 0, 0.25), 1.0, 1e-9);
    EXPECT_NEAR(gestureCurveValue(gesture, 0, 0.0), 0.0, 1e-9);
}

TEST(GestureObjects, EqualityArchivesAndCopies)
{
    const QVariantList a {gestureSample(0.0, {QStringLiteral("{10, 10}")}),
                          gestureSample(1.0, {QStringLiteral("{90, 90}")})};
    QVariantList b = a;
    b[0] = gestureSample(0.0, {QStringLiteral("{90, 10}")});
    b[1] = gestureSample(1.0, {QStringLiteral("{10, 90}")});
    const GesturePtr first = Gesture::gestureFromRecordedData(a, QStringLiteral("Swipe"));
    const GesturePtr second = Gesture::gestureFromRecordedData(b, QStringLiteral("Swipe"));
    EXPECT_TRUE(first->isEqual(second.get())); // samples are not compared
    EXPECT_EQ(first->hash(), second->hash());
    second->setDefaultTouchColor(QColor::fromRgbF(0.0f, 1.0f, 0.005f, 0.6f));
    EXPECT_TRUE(first->isEqual(second.get()));
    EXPECT_EQ(first->hash(), second->hash());
    second->setDefaultTouchSizeForGestureSegments(50);
    EXPECT_FALSE(first->isEqual(second.get()));

    first->setDefaultTouchColor(QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.8f));
    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(first, &error);
    ASSERT_FALSE(data.isEmpty()) << (error ? error->description().toStdString() : "");
    const auto decoded = plat::KeyedUnarchiver::unarchivedObjectOfClass<Gesture>(data, &error);
    ASSERT_TRUE(decoded) << (error ? error->description().toStdString() : "");
    EXPECT_TRUE(decoded->isEqual(first.get()));
    EXPECT_EQ(decoded->originalTouchDictionaries().size(), 2);
    EXPECT_NEAR(decoded->defaultTouchColor().blueF(), 0.6, 0.01);

    const GesturePtr copy = first->copy();
    EXPECT_TRUE(copy->isEqual(first.get()));
    EXPECT_TRUE(copy->originatingFileBookmark().isEmpty());
}

TEST(GestureObjects, ArchiveWithoutColourGetsTheDefaultAndEndSamplesSurvive)
{
    const GesturePtr gesture = Gesture::gestureFromRecordedData({gestureSample(0.0, {QStringLiteral("{10, 10}")}),
                                                                 gestureEnd(0.5),
                                                                 gestureSample(1.0, {QStringLiteral("{1, 1}")})},
                                                                QStringLiteral("Tap"));
    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(gesture, &error);
    ASSERT_FALSE(data.isEmpty()) << (error ? error->description().toStdString() : "");
    const auto decoded = plat::KeyedUnarchiver::unarchivedObjectOfClass<Gesture>(data, &error);
    ASSERT_TRUE(decoded);
    EXPECT_DOUBLE_EQ(decoded->duration(), 0.5); // the end sample still ends the walk

    // The colour key left out: green at 0.6.
    Gesture bare;
    EXPECT_EQ(bare.defaultTouchColor(), Gesture::defaultTouchColourObject());
    EXPECT_NEAR(bare.defaultTouchColor().greenF(), 1.0, 1e-6);
    EXPECT_NEAR(bare.defaultTouchColor().alphaF(), 0.6, 1e-3);
}

TEST(GestureSaving, RenamedGestureMovesItsFileAndKeepsItsSettings)
{
    QTemporaryDir dir;
    const GesturePtr gesture = Gesture::gestureFromRecordedData(
        {gestureSample(0.0, {QStringLiteral("{10, 10}")}), gestureSample(0.5, {QStringLiteral("{90, 90}")})},
        QStringLiteral("Swipe"));
    gesture->setDefaultTouchSizeForGestureSegments(70);
    plat::ErrorPtr error;
    ASSERT_TRUE(gesture->saveTo(dir.path(), &error)) << (error ? error->description().toStdString() : "");
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("Swipe-1.json"))));

    // Renaming to the current name needs no file; with the check, another
    // gesture's file blocks the new name.
    EXPECT_TRUE(gesture->setBaseName(QStringLiteral("Swipe"), true, &error));
    QFile taken(dir.filePath(QStringLiteral("Taken-1.json")));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("[]");
    taken.close();
    error.reset();
    EXPECT_FALSE(gesture->setBaseName(QStringLiteral("Taken"), true, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->description().contains(QStringLiteral("existing gesture")));

    ASSERT_TRUE(gesture->setBaseName(QStringLiteral("Slide"), true, &error));
    ASSERT_TRUE(gesture->saveTo(dir.path(), &error)) << (error ? error->description().toStdString() : "");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Swipe-1.json"))));
    ASSERT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("Slide-1.json"))));
    const GesturePtr reread = Gesture::gestureFromFile(dir.filePath(QStringLiteral("Slide-1.json")), &error);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->defaultTouchSizeForGestureSegments(), 70);
    EXPECT_EQ(reread->baseName(), QStringLiteral("Slide"));
    EXPECT_EQ(reread->normalizedOpacityKeyframes().size(), 1u);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.json")}).size(), 2); // Slide and Taken

    ASSERT_TRUE(gesture->deleteFromDisk(&error));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Slide-1.json"))));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("Taken-1.json"))));

    // Without a file, the check cannot be made.
    const GesturePtr fresh = Gesture::gestureFromRecordedData({gestureSample(0.0, {QStringLiteral("{1, 1}")})},
                                                              QStringLiteral("New"));
    EXPECT_FALSE(fresh->setBaseName(QStringLiteral("Other"), true, &error));
}

TEST(GestureSaving, HostileNamesNeverLeaveTheFolder)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("gestures"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const GesturePtr gesture = Gesture::gestureFromRecordedData({gestureSample(0.0, {QStringLiteral("{1, 1}")})},
                                                                QStringLiteral("Safe"));
    ASSERT_TRUE(gesture->saveTo(folder));
    for (const char *name : {"../escape", "a/b", ".", "..", "", "..\\up"}) {
        SCOPED_TRACE(name);
        plat::ErrorPtr error;
        EXPECT_FALSE(gesture->setBaseName(QString::fromLatin1(name), false, &error));
        EXPECT_TRUE(error);
        QString proposed = QString::fromLatin1(name);
        EXPECT_FALSE(gesture->validateBaseName(proposed, nullptr));
        EXPECT_EQ(gesture->baseName(), QStringLiteral("Safe"));
    }
    // A gesture made (or decoded) with such a name is never written.
    const GesturePtr hostile = Gesture::gestureFromRecordedData({gestureSample(0.0, {QStringLiteral("{1, 1}")})},
                                                                QStringLiteral("../escape"));
    plat::ErrorPtr error;
    EXPECT_FALSE(hostile->saveTo(folder, &error));
    EXPECT_TRUE(error);
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files).size(), 0);
}

TEST(GestureSaving, ValidationProbeNeverRemovesAnExistingFile)
{
    QTemporaryDir dir;
    const GesturePtr gesture = Gesture::gestureFromRecordedData({gestureSample(0.0, {QStringLiteral("{1, 1}")})},
                                                                QStringLiteral("Mine"));
    ASSERT_TRUE(gesture->saveTo(dir.path()));
    const QString precious = dir.filePath(QStringLiteral("_test-newFile_Keep"));
    QFile file(precious);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("user data");
    file.close();

    QString name = QStringLiteral("Keep");
    EXPECT_TRUE(gesture->validateBaseName(name, nullptr));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("user data"));
    file.close();

    QString other = QStringLiteral("Fine name");
    EXPECT_TRUE(gesture->validateBaseName(other, nullptr));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("_test-newFile_Fine name"))));
    QString empty;
    plat::ErrorPtr error;
    EXPECT_FALSE(gesture->validateBaseName(empty, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->description().contains(QStringLiteral("The name cannot be empty")));
}

TEST(GestureObservation, NameFollowsBaseName)
{
    const GesturePtr gesture = Gesture::gestureFromRecordedData(
        {gestureSample(0.0, {QStringLiteral("{1, 1}"), QStringLiteral("{2, 2}")})}, QStringLiteral("Pinch"));
    EXPECT_EQ(gesture->name(), QStringLiteral("Pinch - 2"));
    int notified = 0;
    auto token = gesture->observe(Gesture::kNameProperty, plat::ObservingOptions {},
                                  [&notified](const plat::KeyValueChange &) { ++notified; });
    ASSERT_TRUE(gesture->setBaseName(QStringLiteral("Zoom"), false));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(gesture->valueForKey(Gesture::kNameProperty).toString(), QStringLiteral("Zoom - 2"));
}
