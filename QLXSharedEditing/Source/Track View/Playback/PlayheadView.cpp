#include "QLXSharedEditing/Source/Track View/Playback/PlayheadView.h"

#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Track View/Playback/TimeLayer.h"

#include "QLXShared/Source/Layers/LayerNoAnimation.h"

#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"
#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"
#include "QLXSharedModern/Selection/ScaleAwareLayer.h"

#include "Platform/Layers/ConstraintLayoutManager.h"
#include "Platform/Layers/GradientLayer.h"
#include "Platform/Layers/LayerDelegate.h"
#include "Platform/Layers/LayerDrawing.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QPainter>

#include <cmath>

using plat::LayoutConstraint;

// Draws the read-out's layers for the view (layers hold their delegate weakly).
class PlayheadViewDrawing : public plat::LayerDelegate
{
public:
    explicit PlayheadViewDrawing(PlayheadView *view)
        : m_view(view)
    {}
    bool drawsLayer(const plat::Layer &) const override { return true; }
    void drawLayer(plat::Layer &layer, QPainter &painter) override
    {
        if (m_view)
            m_view->drawLayer(layer, painter);
    }
    bool layerShouldInheritContentsScale(plat::Layer &, double newScale, QWidget *) override
    {
        if (m_view && m_view->rootLayer())
            ScaleAwareLayer::setScaleOnLayer(*m_view->rootLayer(), newScale, true);
        return false;
    }
    // The read-out's parts follow its size at once, as a widget's do.
    std::optional<plat::AnimationPtr> actionForLayer(plat::Layer &, const QString &) override
    {
        return plat::AnimationPtr();
    }
    QPointer<PlayheadView> m_view;
};

const QStringList &PlayheadView::fieldNames()
{
    static const QStringList names = {
        QStringLiteral("time.hour"),        QStringLiteral("time.minute"),    QStringLiteral("time.second"),
        QStringLiteral("time.frame"),       QStringLiteral("separator.hour"), QStringLiteral("separator.minute"),
        QStringLiteral("separator.second"), QStringLiteral("label.hour"),     QStringLiteral("label.minute"),
        QStringLiteral("label.second"),     QStringLiteral("label.frame")};
    return names;
}

PlayheadView::PlayheadView(QWidget *parent)
    : plat::LayerHostWidget(parent)
    , m_drawing(std::make_shared<PlayheadViewDrawing>(this))
{
    setResizesRootLayer(true);
    // New layers take their looks at once.
    LayerNoAnimation::beginNoAnimation();
    m_background = ScaleAwareLayer::create();
    m_background->setName(QStringLiteral("background"));
    m_background->setLayoutManager(plat::ConstraintLayoutManager::layoutManager());
    m_background->setDelegate(m_drawing);
    m_background->setNeedsDisplayOnBoundsChange(true);

    m_timeLayer = std::make_shared<TimeLayer>();
    m_timeLayer->setName(QStringLiteral("timeContainer"));
    m_timeLayer->setDelegate(m_drawing);
    m_timeLayer->setNeedsDisplayOnBoundsChange(true);
    m_timeLayer->setConstraints({
        LayoutConstraint(LayoutConstraint::Height, LayoutConstraint::kSuperlayerName, LayoutConstraint::Height, 1.0),
        LayoutConstraint::constraint(LayoutConstraint::Width, LayoutConstraint::kSuperlayerName,
                                     LayoutConstraint::Width),
        LayoutConstraint::constraint(LayoutConstraint::MidX, LayoutConstraint::kSuperlayerName, LayoutConstraint::MidX),
        LayoutConstraint::constraint(LayoutConstraint::MidY, LayoutConstraint::kSuperlayerName, LayoutConstraint::MidY),
    });
    m_background->addSublayer(m_timeLayer);
    for (const QString &name : fieldNames())
        createAndAddTextLayer(name, m_timeLayer);
    LayerNoAnimation::endNoAnimation();
    setRootLayer(m_background);
}

PlayheadView::~PlayheadView() { setUiState(nullptr); }

void PlayheadView::createAndAddTextLayer(const QString &name, const std::shared_ptr<plat::Layer> &parent)
{
    auto mask = plat::Layer::layer();
    mask->setName(name + QStringLiteral(".mask"));
    mask->setDelegate(m_drawing);
    mask->setNeedsDisplayOnBoundsChange(true);

    auto field = plat::GradientLayer::layer();
    field->setName(name);
    auto theme = QLXWindowTheme::theme();
    field->setColors({theme->timeControlLightColor(), theme->timeControlDarkColor()});
    field->setLocations({0.0, 1.0});
    field->setMask(mask);
    parent->addSublayer(field);
    parent->setNeedsLayout();
}

std::shared_ptr<plat::Layer> PlayheadView::fieldLayer(const QString &name) const
{
    return m_timeLayer->sublayerNamed(name);
}

void PlayheadView::setUiState(const std::shared_ptr<UserInterfaceState> &state)
{
    if (auto previous = m_uiState.lock())
        previous->removeObjectAsObserverOfProperties(this);
    m_uiState = state;
    if (!state)
        return;
    QPointer<PlayheadView> self(this);
    std::weak_ptr<UserInterfaceState> weakState = state;
    state->addObjectAsObserverOfProperties(this, [self, weakState](const plat::KeyValueChange &change) {
        if (change.isPrior || change.keyPath != UserInterfaceState::kPlayheadPositionKey)
            return;
        QMetaObject::invokeMethod(
            qApp,
            [self, weakState] {
                auto state = weakState.lock();
                if (self && state)
                    self->setPlayheadTime(state->playheadPosition());
            },
            Qt::QueuedConnection);
    });
}

void PlayheadView::setProjectFPS(const plat::MediaTime &frameDuration) { m_projectFPS = frameDuration; }

void PlayheadView::setPlayheadTime(const plat::MediaTime &time)
{
    m_playheadTime = time;
    for (const char *name : {"time.hour", "time.minute", "time.second", "time.frame"})
        if (auto field = fieldLayer(QString::fromLatin1(name)); field && field->mask()) {
            field->mask()->setNeedsDisplay();
            // A mask is no sublayer: the field tells the host it changed.
            field->setNeedsDisplay();
        }
}

QString PlayheadView::textForField(const QString &fieldName) const
{
    const CMTimeBreakdown parts = StringCMTimeAdditions::breakdownCMTime(m_playheadTime);
    if (fieldName == QLatin1String("time.hour"))
        return QString::asprintf("%02d", parts.hours);
    if (fieldName == QLatin1String("time.minute"))
        return QString::asprintf("%02d", parts.minutes);
    if (fieldName == QLatin1String("time.second"))
        return QString::asprintf("%02d", int(std::trunc(parts.seconds)));
    if (fieldName == QLatin1String("time.frame")) {
        const double frame = m_projectFPS.isNumeric() ? m_projectFPS.seconds() : 0.0;
        const double frames = frame > 0 ? std::trunc(parts.fraction / frame) : 0.0;
        return QString::asprintf("%02d", std::isfinite(frames) ? int(frames) : 0);
    }
    if (fieldName.startsWith(QLatin1String("separator.")))
        return QStringLiteral(":");
    if (fieldName == QLatin1String("label.hour"))
        return QCoreApplication::translate("PlayheadView", "HR");
    if (fieldName == QLatin1String("label.minute"))
        return QCoreApplication::translate("PlayheadView", "MIN");
    if (fieldName == QLatin1String("label.second"))
        return QCoreApplication::translate("PlayheadView", "SEC");
    if (fieldName.startsWith(QLatin1String("label.")))
        return QCoreApplication::translate("PlayheadView", "FR");
    return {};
}

void PlayheadView::drawLayer(plat::Layer &layer, QPainter &painter) const
{
    const QString &name = layer.name();
    const QRectF bounds = layer.bounds();
    painter.save();
    if (name == QLatin1String("background")) {
        const double inset = layer.contentsScale() / 2.0;
        const QRectF inner = bounds.adjusted(inset, inset, -inset, -inset);
        if (!bounds.isEmpty() && !inner.isEmpty()) {
            auto theme = QLXWindowTheme::theme();
            QLinearGradient fill(inner.topLeft(), inner.bottomLeft());
            if (auto gradient = theme->playheadBackgroundGradient())
                fill.setStops(gradient->gradient());
            const QPainterPath path = plat::LayerDrawing::roundedRectPath(inner, 2);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.fillPath(path, fill);
            painter.setPen(QPen(theme->playheadBackgroundOutline(), 1));
            painter.drawPath(path);
        }
    } else if (name.endsWith(QLatin1String(".mask"))) {
        const QString field = name.chopped(5);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(bounds, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        auto time = m_timeLayer;
        QFont font;
        if (field.startsWith(QLatin1String("time.")))
            font = time->sizeOfZero().font();
        else if (field.startsWith(QLatin1String("separator.")))
            font = time->sizeOfSeparator().font();
        else if (field.startsWith(QLatin1String("label.")))
            font = time->sizeOfLabel().font();
        else {
            painter.restore();
            return;
        }
        painter.setFont(font);
        painter.setPen(QColor::fromRgbF(1, 1, 1, 1));
        const int flags = field.startsWith(QLatin1String("label.")) ? Qt::AlignCenter
                                                                    : (Qt::AlignLeft | Qt::AlignVCenter);
        plat::LayerDrawing::drawTextUpright(painter, bounds, flags, textForField(field));
    }
    painter.restore();
}
