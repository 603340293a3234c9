#include "QLXSharedEditing/Source/Countdown/CountdownWindow.h"

#include "QLXSharedEditing/Source/Countdown/CountdownTimer.h"

#include "Platform/Layers/ConstraintLayoutManager.h"
#include "Platform/Layers/GradientLayer.h"
#include "Platform/Layers/KeyframeAnimation.h"
#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayerDelegate.h"
#include "Platform/Layers/ShapeLayer.h"
#include "Platform/Layers/TextLayer.h"
#include "Platform/Layers/TimingFunction.h"
#include "QLXShared/Source/Categories/StringAdditions.h"
#include "QLXShared/Source/Fonts/FontSizingInfo.h"
#include "QLXShared/Source/Graphics/BezierPathAdditions.h"
#include "QLXShared/Source/Graphics/QLXGradient.h"
#include "QLXShared/Source/Layers/LayerConstraintsHelper.h"
#include "QLXShared/Source/Localization/LocalizationBundle.h"
#include "QLXShared/Source/Windowing/WindowFades.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"
#include "QLXSharedModern/Selection/ScaleAwareLayer.h"

#include "QLXSharedModern/UI/UIConstants.h"

#include <QtGui/QFontDatabase>
#include <cmath>
#include <QtGui/QFontInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>

#include <algorithm>

const QString CountdownView::kShortcutLayerName = QStringLiteral("shortcutKeyHelp");
const QString CountdownView::kNumberLayerFormat = QStringLiteral("number-%1");
const QString CountdownView::kCircleLayerName = QStringLiteral("circle");

namespace {

const QString kCountdownStringsTable = QStringLiteral("QLXSharedEditing");
const QString kNumberFontFamily = QStringLiteral("Seravek");
constexpr double kNumberFontStartSize = 5.0;
constexpr int kNumberFontIncrement = 5;
constexpr double kNumberAnimationSeconds = 1.2;
constexpr double kRingFadeFraction = 0.025;

QString countdownLocalized(const QString &text)
{
    const auto bundle = LocalizationBundle::mainBundle();
    return bundle ? bundle->localizedStringForKey(text, text, kCountdownStringsTable) : text;
}

QPainterPath countdownRoundedSquarePath(const QRectF &rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

// The view's drawing and scale handling for the layers it delegates.
class CountdownLayerPainter : public plat::LayerDelegate
{
public:
    explicit CountdownLayerPainter(const CountdownView *view)
        : m_view(view)
    {}

    void drawLayer(plat::Layer &layer, QPainter &painter) override
    {
        if (m_view)
            m_view->drawLayer(layer, painter);
    }
    bool drawsLayer(const plat::Layer &) const override { return m_view != nullptr; }
    bool layerShouldInheritContentsScale(plat::Layer &layer, double newScale, QWidget *) override
    {
        ScaleAwareLayer::setScaleOnLayer(layer, newScale, true);
        return true;
    }
    void detach() { m_view = nullptr; }

private:
    const CountdownView *m_view;
};

// --- CountdownWindow --------------------------------------------------------------

CountdownWindow::CountdownWindow(const QRect &contentRect)
    : NSTransparentWindow(contentRect, 0, 2, false)
{
    WindowLevels::setLevel(this, WindowLevels::kFloatingLevel);
    setMovableByWindowBackground(true);
    setShape(countdownRoundedSquarePath(QRectF(QPointF(0, 0), QSizeF(contentRect.size())), kCornerRadius));
}

CountdownWindow::~CountdownWindow() = default;

void CountdownWindow::fadeOrderOutThen(std::function<void()> block)
{
    WindowFades::fadeOutInTime(this, float(CountdownTimer::kFadeOutSeconds), std::move(block));
}

void CountdownWindow::reset()
{
    if (auto *view = dynamic_cast<CountdownView *>(contentView()))
        view->reset();
}

void CountdownWindow::resizeEvent(QResizeEvent *event)
{
    NSTransparentWindow::resizeEvent(event);
    setShape(countdownRoundedSquarePath(QRectF(rect()), kCornerRadius));
}

// --- CountdownView ----------------------------------------------------------------

CountdownView::CountdownView(const QRect &frame, std::weak_ptr<CountdownTimer> controller,
                             const QString &stopRecordingShortcut, QWidget *parent)
    : plat::LayerHostWidget(parent)
    , m_timer(std::move(controller))
    , m_stopRecordingShortcut(stopRecordingShortcut)
    , m_painter(std::make_shared<CountdownLayerPainter>(this))
{
    setGeometry(frame);
    setAttribute(Qt::WA_TranslucentBackground);
    setRootLayer(makeBackingLayer());
    rootLayer()->setFrame(QRectF(0, 0, frame.width(), frame.height()));
    reset();
}

CountdownView::~CountdownView() { m_painter->detach(); }

std::shared_ptr<plat::Layer> CountdownView::makeBackingLayer()
{
    auto layer = plat::Layer::layer();
    layer->setDelegate(m_painter);
    layer->setLayoutManager(plat::ConstraintLayoutManager::layoutManager());
    return layer;
}

std::shared_ptr<plat::Layer> CountdownView::backingLayer() const { return rootLayer(); }

void CountdownView::reset()
{
    auto backing = backingLayer();
    if (!backing)
        return;
    backing->setSublayers({});
    const QRectF frame(0, 0, width(), height());
    backing->addSublayer(circleLayer(frame));
    backing->addSublayer(shortcutNotificationLayer(frame));
    const auto countdown = timer();
    const int total = countdown ? countdown->time() : 0;
    for (int n = total; n >= 1; --n) {
        auto number = textLayerWithAnimation(n, total);
        number->setNeedsDisplay();
        backing->addSublayer(number);
    }
    backing->setNeedsDisplay();
}

double CountdownView::elapsedTime() const
{
    const auto countdown = timer();
    if (!countdown || !countdown->startedAt())
        return 0.0;
    const double elapsed = std::abs(double(countdown->startedAt()->msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0);
    return std::min(elapsed, double(countdown->time()));
}

std::shared_ptr<plat::GradientLayer> CountdownView::createNewGradientLayer() const
{
    const auto theme = QLXWindowTheme::theme();
    auto gradient = plat::GradientLayer::layer();
    gradient->setColors({theme->timeControlLightColor(), theme->timeControlDarkColor()});
    gradient->setLocations({0.0, 1.0});
    LayerConstraintsHelper::constrainToSuperlayer(*gradient);
    return gradient;
}

plat::Transform3D CountdownView::textAdjustmentTranslationTransform() const
{
    return plat::Transform3D::makeTranslation(0, m_shortcutTextHeight * 0.5, 0);
}

std::shared_ptr<plat::Layer> CountdownView::circleLayer(const QRectF &rect)
{
    auto gradient = createNewGradientLayer();
    const double width = rect.width();
    const double height = rect.height();
    const double inset = m_shortcutTextHeight * 0.5 + width / 10.0;
    const QRectF circleRect = rect.adjusted(inset, inset, -inset, -inset);
    const QPainterPath path = BezierPathAdditions::bezierPathWithNiceRoundRectInRect(circleRect,
                                                                                     float(circleRect.width() / 2.0));

    auto mask = plat::Layer::layer();
    mask->setFrame(QRectF(0, 0, width, height));
    mask->setTransform(textAdjustmentTranslationTransform());

    const auto countdown = timer();
    m_numberOfSegmentsPerSecond = 1;
    m_numberOfCircleSegments = (countdown ? countdown->time() : 0) * m_numberOfSegmentsPerSecond;
    const int segments = m_numberOfCircleSegments;
    const auto theme = QLXWindowTheme::theme();
    for (int i = 0; i < segments; ++i) {
        auto segment = plat::ShapeLayer::layer();
        segment->setName(kCircleLayerName);
        segment->setFrame(QRectF(0, 0, width, height));
        segment->setStrokeColor(theme->playheadBackgroundMid1());
        segment->setFillColor(QColor(0, 0, 0, 0));
        segment->setPath(path);
        segment->setLineWidth(width / 15.0);
        const double start = double(i) / segments;
        segment->setStrokeStart(start);
        segment->setStrokeEnd(std::min(1.0, start + 1.5 / segments));

        auto fade = plat::KeyframeAnimation::animationWithKeyPath(QStringLiteral("opacity"));
        fade->setValues({1.0, 1.0, 0.05, 0.0});
        fade->setKeyTimes({0.0, start, start + kRingFadeFraction, 1.0});
        fade->setTimingFunctions(
            {plat::TimingFunction::linear(), plat::TimingFunction::linear(), plat::TimingFunction::linear()});
        fade->setDuration(countdown ? countdown->time() : 0);
        segment->addAnimation(fade);
        segment->setOpacity(0.0f);
        gradient->setFrame(QRectF(0, 0, width, height));
        mask->addSublayer(segment);
    }
    gradient->setMask(mask);
    return gradient;
}

std::shared_ptr<plat::Layer> CountdownView::shortcutNotificationLayer(const QRectF &rect)
{
    auto text = plat::TextLayer::layer();
    text->setName(kShortcutLayerName);
    QScreen *screen = QGuiApplication::screenAt(mapToGlobal(rect.center().toPoint()));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    text->setContentsScale(screen ? screen->devicePixelRatio() : 1.0);
    LayerConstraintsHelper::constrainToSuperWidth(*text);
    LayerConstraintsHelper::constrainToSuperMidX(*text);
    LayerConstraintsHelper::constrainToSuperMinYWithOffset(*text, 15);
    text->setFrame(QRectF(0, 0, 150, m_shortcutTextHeight));
    text->setAlignmentMode(QStringLiteral("center"));
    const QString shortcut = m_stopRecordingShortcut;
    text->setString(
        shortcut.isEmpty()
            ? QString()
            : countdownLocalized(QStringLiteral("Press %@ to stop recording")).replace(QStringLiteral("%@"), shortcut));
    // The text layer's own size, unless the line would then not fit the
    // view's width (fonts here run wider than the size was chosen for): then
    // as large as fits, so that the shortcut is never cut off.
    const double lineWidth = text->preferredTextSize().width();
    const double room = rect.width() - 2 * UIConstants::kStandardSpacing;
    if (lineWidth > room && room > 0)
        text->setFontSize(std::floor(text->fontSize() * room / lineWidth));
    return text;
}

std::shared_ptr<plat::Layer> CountdownView::textLayerWithAnimation(int n, int totalTime)
{
    auto gradient = createNewGradientLayer();
    const QRectF rect(0, m_shortcutTextHeight, width(), height() - m_shortcutTextHeight);

    auto number = ScaleAwareLayer::create();
    number->setName(kNumberLayerFormat.arg(n));
    number->setDelegate(m_painter);
    number->setNeedsDisplay();
    number->setFrame(rect);
    number->setTransform(textAdjustmentTranslationTransform());

    auto scale = plat::KeyframeAnimation::animationWithKeyPath(QStringLiteral("transform.scale"));
    scale->setDuration(kNumberAnimationSeconds);
    scale->setRemovedOnCompletion(true);
    scale->setValues({1.1, 1.0, 0.9});
    scale->setKeyTimes({0.0, 0.1, 1.0});
    scale->setTimingFunctions({plat::TimingFunction::easeIn(), plat::TimingFunction::easeOut()});

    auto opacity = plat::KeyframeAnimation::animationWithKeyPath(QStringLiteral("opacity"));
    opacity->setDuration(kNumberAnimationSeconds);
    opacity->setValues({0.0, 1.0, 1.0, 1.0, 0.0});
    opacity->setKeyTimes({0.0, 0.1, 0.7, 0.8, 1.0});
    opacity->setTimingFunctions(
        {plat::TimingFunction::easeIn(), plat::TimingFunction::linear(), plat::TimingFunction::easeOut()});

    const double begin = plat::Layer::currentMediaTime() + double(totalTime - n);
    scale->setBeginTime(begin);
    opacity->setBeginTime(begin);
    number->setOpacity(0.0f);
    number->addAnimation(scale);
    number->addAnimation(opacity);
    gradient->setMask(number);
    return gradient;
}

void CountdownView::drawLayer(plat::Layer &layer, QPainter &painter) const
{
    const QRectF bounds = layer.bounds();
    if (const auto groups = StringAdditions::matchingGroupsByMatchingRegex(layer.name(),
                                                                           QStringLiteral("number-(\\d+)"));
        groups && groups->size() > 1) {
        const QString text = groups->at(1);
        QFont font(kNumberFontFamily);
        if (!QFontDatabase::hasFamily(kNumberFontFamily)) {
            // The system font, by the family it actually resolves to.
            font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
            font.setFamily(QFontInfo(font).family());
        }
        font.setPointSizeF(kNumberFontStartSize);
        FontSizingInfo sizing = FontSizingInfo::sizingWithStringAndFont(text, font);
        sizing.sizeUsingWidthHeight(int(bounds.width()), int(bounds.height()), kNumberFontIncrement);
        const QSizeF textSize = sizing.textSize();
        const QRectF textRect(bounds.center().x() - textSize.width() / 2.0,
                              bounds.center().y() - textSize.height() / 2.0, textSize.width(), textSize.height());
        // The layer's space has y upwards; text is drawn upright.
        painter.save();
        painter.translate(0, bounds.top() + bounds.bottom());
        painter.scale(1, -1);
        painter.setFont(sizing.font());
        painter.setPen(QColor::fromRgbF(1, 1, 1, 1));
        painter.drawText(textRect, Qt::AlignCenter, text);
        painter.restore();
        return;
    }
    const auto gradient = QLXWindowTheme::theme()->windowGradient();
    if (!gradient)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QLXGradient::linearGradient(gradient->gradient(), bounds, 270.0, true));
    painter.drawRoundedRect(bounds, CountdownWindow::kCornerRadius, CountdownWindow::kCornerRadius);
    painter.restore();
}

void CountdownView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (const auto countdown = timer())
        countdown->stop();
}
