// The dark views: etched lines, progress bars, scroller knobs and wells as
// geometry tables at pixel ratios 1 and 2; the views drawn into images; the
// progress binding (replaced bindings stop being observed, null values and
// values out of range); the colour well's archive keys.
#include "QLXSharedModern/BlackWindow/Recording Views/RecordingViews.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"
#include "QLXSharedModern/BlackWindow/Views/BlackViews.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

using namespace black_views_geometry;

namespace {

QImage blackViewsRender(QWidget *widget, double ratio = 1)
{
    QImage image(int(widget->width() * ratio), int(widget->height() * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

class BlackViewsProgressSource : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant done READ done WRITE setDone NOTIFY doneChanged)

public:
    QVariant done() const { return m_done; }
    void setDone(const QVariant &done)
    {
        m_done = done;
        emit doneChanged();
    }

signals:
    void doneChanged();

private:
    QVariant m_done;
};

} // namespace

TEST(BlackViewsGeometry, EtchesBarsKnobsAndWells)
{
    EXPECT_EQ(borderWidth(1), 2);
    EXPECT_EQ(borderWidth(2), 1);
    const QList<Etch> vertical = dividerEtches(QRectF(100, 0, 6, 50), true, 1);
    ASSERT_EQ(vertical.size(), 2);
    EXPECT_EQ(vertical[0].rect, QRectF(105, 0, 1, 50));
    EXPECT_EQ(vertical[0].angle, 0);
    EXPECT_EQ(vertical[1].rect, QRectF(100, 0, 1, 50));
    EXPECT_EQ(vertical[1].angle, 180);
    const QList<Etch> horizontal = dividerEtches(QRectF(0, 40, 80, 6), false, 2);
    EXPECT_EQ(horizontal[0].rect, QRectF(0, 44, 80, 2));
    EXPECT_EQ(horizontal[1].rect, QRectF(0, 40, 80, 2));

    // Top and left: a top line across the full width, a left line over the full height.
    const QList<Etch> box = boxEtches(QRectF(0, 0, 200, 40), true, false, true, false, 2);
    ASSERT_EQ(box.size(), 2);
    EXPECT_EQ(box[0].rect, QRectF(0, 0, 200, 2));
    EXPECT_EQ(box[1].rect, QRectF(0, 0, 2, 40));
    const QList<Etch> bottomRight = boxEtches(QRectF(0, 0, 200, 40), false, true, false, true, 1);
    ASSERT_EQ(bottomRight.size(), 2);
    EXPECT_EQ(bottomRight[0].rect, QRectF(0, 39, 200, 1));
    EXPECT_EQ(bottomRight[1].rect, QRectF(199, 0, 1, 40));

    // A frame 10 high: radius 4, inner radius 2; fractions clamp to 0 ... 1.
    const ProgressBar none = progressBar(QRectF(0, 0, 100, 10), 10, 0);
    EXPECT_EQ(none.outline, QRectF(1.5, 1.5, 97, 7));
    EXPECT_EQ(none.radius, 4);
    EXPECT_EQ(none.fillRadius, 2);
    EXPECT_EQ(none.fill.width(), 0);
    EXPECT_EQ(progressBar(QRectF(0, 0, 100, 10), 10, 1).fill, QRectF(3.5, 3.5, 93, 3));
    EXPECT_EQ(progressBar(QRectF(0, 0, 100, 10), 10, 7).fill.width(), 93);
    EXPECT_EQ(progressBar(QRectF(0, 0, 100, 10), 10, -2).fill.width(), 0);

    const Knob knob = scrollerKnob(QRectF(0, 0, 40, 11), true);
    EXPECT_EQ(knob.rim, QRectF(1, 1, 38, 9));
    EXPECT_EQ(knob.inner, QRectF(2, 2, 36, 7));
    EXPECT_EQ(knob.radius, 4.25);
    EXPECT_EQ(scrollerKnob(QRectF(0, 0, 11, 40), false).radius, 4.25);

    EXPECT_EQ(wellInside(QRectF(0, 0, 44, 23), true), QRectF(5, 5, 34, 13));
    EXPECT_EQ(wellInside(QRectF(0, 0, 44, 23), false), QRectF(2, 2, 40, 19));
}

TEST(BlackViewsDrawing, SplitViewBoxAndRecordingViews)
{
    BlackSplitView split(Qt::Horizontal);
    EXPECT_EQ(split.dividerThickness(), split.borderWidth());
    split.setDividerStyle(BlackSplitView::kThickDivider);
    EXPECT_EQ(split.dividerThickness(), 6);
    EXPECT_EQ(split.handleWidth(), 6);
    split.setDividerStyle(BlackSplitView::kPaneSplitter);
    EXPECT_EQ(split.dividerThickness(), split.borderWidth());

    BlackBoxView box;
    EXPECT_TRUE(box.indentVisibleOnTop());
    EXPECT_FALSE(box.indentVisibleOnBottom());
    box.resize(100, 40);
    box.setIndentOnTop(true, true, false);
    QImage image = blackViewsRender(&box, 1);
    EXPECT_GT(image.pixelColor(50, 0).alpha(), 0); // top line
    EXPECT_GT(image.pixelColor(0, 39).alpha(), 0); // left line, full height
    EXPECT_EQ(image.pixelColor(50, 20).alpha(), 0); // nothing inside without a fill
    EXPECT_EQ(image.pixelColor(99, 20).alpha(), 0); // no right line
    box.hideAllIndents();
    EXPECT_FALSE(box.indentVisibleOnTop());
    auto fill = std::make_shared<QLXGradient>();
    fill->addColor(Qt::red, 0);
    fill->addColor(Qt::blue, 1);
    box.setFillGradient(fill);
    box.setFillGradientAngle(270); // y-up 270: first colour on top
    image = blackViewsRender(&box, 2);
    EXPECT_GT(image.pixelColor(100, 2).red(), image.pixelColor(100, 78).red());

    RecordingSettingsBottomBarView bar;
    bar.resize(100, 30);
    EXPECT_GT(blackViewsRender(&bar).pixelColor(50, 15).alpha(), 0);
    RecordingTimerSurroundView surround;
    surround.resize(60, 30);
    const QImage outline = blackViewsRender(&surround, 2);
    EXPECT_GT(outline.pixelColor(60, 1).alpha(), 0);
    EXPECT_EQ(outline.pixelColor(60, 30).alpha(), 0);
}

TEST(BlackViewsProgress, BindingFollowsTheBoundPropertyOnly)
{
    BlackProgressIndicator indicator;
    EXPECT_EQ(indicator.sizeHint().height(), 14);
    BlackViewsProgressSource first;
    BlackViewsProgressSource second;
    first.setDone(0.25);
    EXPECT_TRUE(indicator.bind("progress", &first, "done"));
    EXPECT_EQ(indicator.progress(), 0.25);
    first.setDone(0.5);
    EXPECT_EQ(indicator.progress(), 0.5);
    // A nil value leaves the progress as it is; out of range is clamped.
    first.setDone(QVariant());
    EXPECT_EQ(indicator.progress(), 0.5);
    first.setDone(3.0);
    EXPECT_EQ(indicator.progress(), 1);
    // Re-binding replaces the record and stops observing the old object.
    second.setDone(0.1);
    EXPECT_TRUE(indicator.bind("progress", &second, "done"));
    EXPECT_EQ(indicator.bindingCount(), 1);
    first.setDone(0.9);
    EXPECT_EQ(indicator.progress(), 0.1);
    const QVariantHash record = indicator.findBindObserverDictionary("done");
    EXPECT_EQ(record.value(BlackProgressIndicator::kBindingObserver).value<QObject *>(), &second);
    EXPECT_TRUE(indicator.findBindObserverDictionary("other").isEmpty());
    EXPECT_FALSE(indicator.bind("value", &second, "done"));
    EXPECT_FALSE(indicator.bind("progress", &second, "missing"));
    indicator.unbindEverything();
    second.setDone(0.7);
    EXPECT_EQ(indicator.progress(), 0.1);
    EXPECT_EQ(indicator.bindingCount(), 0);

    // Drawn: progress 0 shows only the outline, 1 fills it.
    indicator.resize(100, 10);
    indicator.setProgress(0);
    EXPECT_EQ(blackViewsRender(&indicator, 2).pixelColor(100, 10).alpha(), 0);
    indicator.setProgress(1);
    EXPECT_GT(blackViewsRender(&indicator, 2).pixelColor(100, 10).alpha(), 0);
}

TEST(BlackViewsScrolling, ScrollerKnobAndTransparentCorner)
{
    EXPECT_FALSE(BlackScroller::isCompatibleWithOverlayScrollers());
    BlackScroller scroller(Qt::Horizontal);
    scroller.resize(200, 12);
    scroller.setRange(0, 100);
    scroller.setPageStep(50);
    EXPECT_TRUE(scroller.isHoriz());
    EXPECT_EQ(scroller.scrollerStyle(), 0);
    const QRectF knob = scroller.knobRect();
    ASSERT_FALSE(knob.isEmpty());
    const QImage image = blackViewsRender(&scroller, 1);
    EXPECT_GT(image.pixelColor(int(knob.center().x()), int(knob.center().y())).alpha(), 0);
    // No track beside the knob.
    EXPECT_EQ(image.pixelColor(int(knob.right()) + 10, 6).alpha(), 0);

    BlackScrollView view;
    view.resize(200, 150);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *content = new QLabel("content");
    content->resize(600, 600);
    view.setWidget(content);
    view.show();
    QCoreApplication::processEvents();
    const QRect corner = view.cornerRect();
    ASSERT_FALSE(corner.isEmpty());
    const QImage drawn = blackViewsRender(&view, 1);
    EXPECT_EQ(drawn.pixelColor(corner.center()).alpha(), 0);
}

TEST(BlackViewsColorWell, ArchiveKeysAndDrawing)
{
    struct Row
    {
        QVariant key;
        QVariant transparent;
        QString expectedKey;
        bool expectedTransparent;
    };
    const Row rows[] = {
        {QVariant(), QVariant(), "gradientTheme", false},
        {QStringLiteral("custom"), true, "custom", true},
        {QVariant(qint64(3)), QStringLiteral("yes"), "gradientTheme", false},
    };
    for (const Row &row : rows) {
        plat::KeyedArchiver archiver;
        if (row.key.isValid())
            archiver.encodeVariant(row.key, BlackColorWell::kThemeKeyArchiveKey);
        if (row.transparent.isValid())
            archiver.encodeVariant(row.transparent, BlackColorWell::kUseTransparentWellArchiveKey);
        archiver.encodeInt32(1, "other");
        plat::KeyedUnarchiver unarchiver(archiver.finishEncoding());
        BlackColorWell well;
        well.initWithCoder(unarchiver);
        EXPECT_EQ(well.themeKey(), row.expectedKey);
        EXPECT_EQ(well.useTransparentWell(), row.expectedTransparent);
        EXPECT_FALSE(well.isBeingDecoded());
    }
    // Both keys are written even when they hold the defaults.
    BlackColorWell well;
    plat::KeyedArchiver archiver;
    well.encodeWithCoder(archiver);
    plat::KeyedUnarchiver unarchiver(archiver.finishEncoding());
    EXPECT_TRUE(unarchiver.containsValueForKey("themeKey"));
    EXPECT_TRUE(unarchiver.containsValueForKey("useTransparentWell"));

    well.resize(44, 23);
    well.setColor(Qt::red);
    QImage image = blackViewsRender(&well, 1);
    EXPECT_EQ(image.pixelColor(22, 11), QColor(Qt::red));
    well.setUseTransparentWell(true);
    image = blackViewsRender(&well, 1);
    EXPECT_GT(image.pixelColor(22, 11).red(), 0);
    EXPECT_GT(image.pixelColor(2, 2).alpha(), 0); // the heads-up fill around the well
}

#include "BlackViewsTest.moc"
