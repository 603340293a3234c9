#include "App/RecordingAnimation.h"

#include "Platform/Bundle/Bundle.h"
#include "Platform/Input/DesktopCompositor.h"
#include "Platform/Layers/KeyframeAnimation.h"
#include "Platform/Layers/TimingFunction.h"

#include <QtCore/QTimer>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace RecordingAnimation {

namespace {

// One key-frame track evaluated at a fraction of its duration.
double recordingAnimationTrack(const QVariantList &values, const QList<double> &keyTimes,
                               std::vector<plat::TimingFunction> timing, double fraction)
{
    plat::KeyframeAnimation track;
    track.setValues(values);
    track.setKeyTimes(keyTimes);
    track.setTimingFunctions(std::move(timing));
    return track.valueAtFraction(std::clamp(fraction, 0.0, 1.0)).toDouble();
}

// The gulp: 1, 1.8, 1 (ease in, then out) while the opacity holds and then
// falls to 0 over the last quarter.
void recordingAnimationGulp(double fraction, SpriteState &state)
{
    state.scale = recordingAnimationTrack({1.0, 1.8, 1.0}, {0.0, 0.15, 1.0},
                                          {plat::TimingFunction::easeIn(), plat::TimingFunction::easeOut()}, fraction);
    state.opacity = recordingAnimationTrack({1.0, 1.0, 0.0}, {0.0, 0.75, 1.0}, {}, fraction);
}

QPointF recordingAnimationCubic(const QPointF &p0, const QPointF &p1, const QPointF &p2, const QPointF &p3, double t)
{
    const double u = 1.0 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

QImage recordingAnimationDrawnMovie()
{
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A movie document: a white sheet with a folded corner and a film strip.
    QPainterPath sheet;
    sheet.moveTo(22, 6);
    sheet.lineTo(84, 6);
    sheet.lineTo(106, 28);
    sheet.lineTo(106, 122);
    sheet.lineTo(22, 122);
    sheet.closeSubpath();
    painter.setPen(QPen(QColor(120, 120, 120), 2));
    painter.setBrush(QColor(250, 250, 250));
    painter.drawPath(sheet);
    painter.setBrush(QColor(215, 215, 215));
    painter.drawPolygon(QPolygonF({QPointF(84, 6), QPointF(84, 28), QPointF(106, 28)}));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 40, 48));
    painter.drawRoundedRect(QRectF(32, 46, 64, 48), 4, 4);
    painter.setBrush(QColor(250, 250, 250));
    for (int i = 0; i < 6; ++i) {
        painter.drawRect(QRectF(36 + i * 10, 49, 5, 5));
        painter.drawRect(QRectF(36 + i * 10, 86, 5, 5));
    }
    painter.setBrush(QColor(0, 122, 255));
    painter.drawPolygon(QPolygonF({QPointF(56, 60), QPointF(56, 80), QPointF(74, 70)}));
    return image;
}

QImage recordingAnimationDrawnUnicorn()
{
    // A star in rainbow stripes over a white disc (tinted as a whole later).
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.drawEllipse(QRectF(8, 8, 112, 112));
    QPainterPath star;
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 == 0 ? 52.0 : 22.0;
        const double angle = std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const QPointF point(64 + radius * std::cos(angle), 66 - radius * std::sin(angle));
        if (i == 0)
            star.moveTo(point);
        else
            star.lineTo(point);
    }
    star.closeSubpath();
    QLinearGradient stripes(QPointF(0, 14), QPointF(0, 118));
    const QColor colours[] = {QColor(230, 40, 40), QColor(245, 140, 20), QColor(245, 220, 30),
                              QColor(50, 190, 70), QColor(30, 120, 230), QColor(140, 60, 200)};
    for (int i = 0; i < 6; ++i) {
        stripes.setColorAt(i / 6.0, colours[i]);
        stripes.setColorAt((i + 1) / 6.0 - 0.001, colours[i]);
    }
    painter.setBrush(stripes);
    painter.drawPath(star);
    return image;
}

} // namespace

double spriteDuration(const Sprite &sprite)
{
    return sprite.fling ? kFlingDurationSeconds + kGulpDurationSeconds : kGulpDurationSeconds;
}

SpriteState spriteStateAt(const Sprite &sprite, double seconds)
{
    SpriteState state;
    if (seconds < 0 || seconds > spriteDuration(sprite)) {
        state.visible = false;
        state.opacity = 0;
        state.position = sprite.to;
        return state;
    }
    if (!sprite.fling) {
        state.position = sprite.to;
        recordingAnimationGulp(seconds / kGulpDurationSeconds, state);
        return state;
    }
    // The flight: one cubic curve, eased out; the gulp waits for its end
    // (its values hold their start until then).
    const double flight = plat::TimingFunction::easeOut().valueAt(std::min(1.0, seconds / kFlingDurationSeconds));
    const QPointF c1(sprite.from.x(), sprite.from.y() - sprite.rise);
    const QPointF c2((sprite.from.x() + sprite.to.x()) / 2, sprite.to.y() - 150);
    state.position = recordingAnimationCubic(sprite.from, c1, c2, sprite.to, flight);
    recordingAnimationGulp(std::max(0.0, seconds - kFlingDurationSeconds) / kGulpDurationSeconds, state);
    if (sprite.spin)
        state.rotationDegrees = recordingAnimationTrack(
            {0.0, 720.0, 740.0}, {0.0, 0.8, 1.0}, {plat::TimingFunction::easeOut(), plat::TimingFunction::easeOut()},
            seconds / spriteDuration(sprite));
    return state;
}

QRectF overlayRect(const QPointF &from, const QPointF &to, const QSizeF &picture)
{
    const QRectF span(QPointF(std::min(from.x(), to.x()), std::min(from.y(), to.y())),
                      QSizeF(std::abs(from.x() - to.x()), std::abs(from.y() - to.y())));
    return span.adjusted(-picture.width(), -picture.height(), picture.width(), picture.height());
}

bool spinsThisRun(unsigned randomNumber) { return randomNumber % 100 <= 29; }

double nextRainbowHue(double hue)
{
    const double next = hue + 0.05;
    return next > 1.0 ? 0.0 : next;
}

QImage namedPicture(const QString &name)
{
    const QString path = plat::Bundle::main().pathForResource(name);
    if (!path.isEmpty()) {
        const QImage file(path);
        if (!file.isNull())
            return file;
    }
    if (name == QLatin1String("quicktime-movie.png"))
        return recordingAnimationDrawnMovie();
    if (name == QLatin1String("magic_unicorn.png"))
        return recordingAnimationDrawnUnicorn();
    return {};
}

// The overlay's content: the pictures, drawn by the overlay.
class RecordingAnimationCanvas : public QWidget
{
public:
    explicit RecordingAnimationCanvas(Overlay *overlay)
        : m_overlay(overlay)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        m_overlay->paintSprites(painter);
    }

private:
    Overlay *m_overlay;
};

Overlay::Overlay(QWidget *parent)
    : NSTransparentWindow(QRect(0, 0, 1, 1), parent)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    setObjectName(QStringLiteral("Recording Animation"));
    setWindowTitle(QStringLiteral("Recording Animation"));
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setContentView(new RecordingAnimationCanvas(this));
    m_clock.start();
    m_frameTimer = new QTimer(this);
    m_frameTimer->setTimerType(Qt::PreciseTimer);
    m_frameTimer->setInterval(16);
    connect(m_frameTimer, &QTimer::timeout, this, [this] { tick(); });
    m_hideTimer = new QTimer(this);
    m_hideTimer->setSingleShot(true);
    m_hideTimer->setInterval(int(kOverlayLingerSeconds * 1000));
    connect(m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
}

Overlay::~Overlay() = default;

double Overlay::nowSeconds() const { return double(m_clock.nsecsElapsed()) / 1e9; }

bool Overlay::hidePending() const { return m_hideTimer->isActive(); }

void Overlay::placeAt(const QRect &screenRect, QWidget *above)
{
    m_hideTimer->stop();
    if (above && above->window() && above->window()->screen())
        setScreen(above->window()->screen());
    setGeometry(screenRect);
    show();
    raise();
}

void Overlay::addSprite(Sprite sprite)
{
    sprite.startSeconds = nowSeconds();
    m_sprites.push_back(std::move(sprite));
    if (!m_frameTimer->isActive())
        m_frameTimer->start();
    updateShape(nowSeconds());
    repaintContent();
}

void Overlay::tick()
{
    const double now = nowSeconds();
    const auto ended = [now](const Sprite &sprite) { return now - sprite.startSeconds > spriteDuration(sprite); };
    m_sprites.erase(std::remove_if(m_sprites.begin(), m_sprites.end(), ended), m_sprites.end());
    if (m_sprites.empty()) {
        m_frameTimer->stop();
        // Without a compositor the empty window would show black.
        if (plat::DesktopCompositor::isRunning())
            m_hideTimer->start();
        else
            hide();
    }
    updateShape(now);
    repaintContent();
}

void Overlay::updateShape(double now)
{
    if (plat::DesktopCompositor::isRunning() || m_sprites.empty())
        return;
    QPainterPath outline;
    for (const Sprite &sprite : m_sprites) {
        const SpriteState state = spriteStateAt(sprite, now - sprite.startSeconds);
        // The turned, scaled picture stays within the circle about its corners.
        const double radius = std::hypot(sprite.size.width(), sprite.size.height()) / 2 * state.scale + 2;
        outline.addRect(QRectF(state.position - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)));
    }
    setShape(outline.simplified());
}

void Overlay::paintSprites(QPainter &painter) const
{
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double now = nowSeconds();
    for (const Sprite &sprite : m_sprites) {
        const SpriteState state = spriteStateAt(sprite, now - sprite.startSeconds);
        if (!state.visible || state.opacity <= 0)
            continue;
        painter.save();
        painter.setOpacity(state.opacity);
        painter.translate(state.position);
        painter.rotate(-state.rotationDegrees);
        painter.scale(state.scale, state.scale);
        const QRectF target(-sprite.size.width() / 2, -sprite.size.height() / 2, sprite.size.width(),
                            sprite.size.height());
        painter.drawImage(target, sprite.picture);
        painter.restore();
    }
}

} // namespace RecordingAnimation
