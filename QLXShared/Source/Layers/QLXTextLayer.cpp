#include "QLXShared/Source/Layers/QLXTextLayer.h"

#include "QLXShared/Source/Layers/LayerConstraintsHelper.h"
#include "QLXShared/Source/Utils/Utils.h"

#include "Platform/Layers/ConstraintLayoutManager.h"
#include "Platform/Layers/LayoutConstraint.h"
#include "Platform/Layers/Transaction.h"

#include <QtGui/QFontMetricsF>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace {

constexpr double kBackgroundAlpha = 0.5;
constexpr double kCornerRadius = 5.0;
constexpr int kDistanceBelowTop = -20;
constexpr double kFontSize = 18.0;
constexpr int kTextInset = 15;
constexpr float kShowSeconds = 0.25f;
constexpr float kHideSeconds = 2.0f;

} // namespace

QLXTextLayer::QLXTextLayer() = default;

std::shared_ptr<QLXTextLayer> QLXTextLayer::layer()
{
    auto layer = std::make_shared<QLXTextLayer>();
    layer->build();
    return layer;
}

plat::LayerPtr QLXTextLayer::makeCopy() const { return plat::LayerPtr(new QLXTextLayer(*this)); }

void QLXTextLayer::build()
{
    const std::shared_ptr<QLXTextLayer> self = std::static_pointer_cast<QLXTextLayer>(shared_from_this());
    setLayoutManager(plat::ConstraintLayoutManager::layoutManager());
    setBackgroundAlpha(float(kBackgroundAlpha));
    setCornerRadius(kCornerRadius);
    setDelegate(std::static_pointer_cast<plat::LayerDelegate>(self));
    setNeedsDisplayOnBoundsChange(true);
    constrainRelativeToSuperY(kDistanceBelowTop, plat::LayoutConstraint::MaxY);
    m_textLayer = plat::TextLayer::layer();
    addSublayer(m_textLayer);
    setContentsScale(Utils::scaleFactor(QApplication::activeWindow()));
    m_textLayer->setLayoutManager(plat::ConstraintLayoutManager::layoutManager());
    m_textLayer->setForegroundColor(Qt::white);
    m_textLayer->setFontSize(kFontSize);
    hide();
    LayerConstraintsHelper::constrainToSuperlayerWithInset(*m_textLayer, kTextInset);
    m_textLayer->setDelegate(std::static_pointer_cast<plat::LayerDelegate>(self));
}

void QLXTextLayer::setContentsScale(double scale)
{
    // Every system this runs on supports per-layer scales.
    plat::Layer::setContentsScale(scale);
    if (m_textLayer)
        m_textLayer->setContentsScale(scale);
}

bool QLXTextLayer::drawsLayer(const plat::Layer &) const { return false; }

bool QLXTextLayer::layerShouldInheritContentsScale(plat::Layer &, double, QWidget *) { return true; }

void QLXTextLayer::constrainTextLayerWithInset(float inset)
{
    LayerConstraintsHelper::constrainToSuperlayerWithInset(*m_textLayer, static_cast<int>(inset));
}

void QLXTextLayer::constrainRelativeToSuperY(int offset, int attribute)
{
    setConstraints({});
    LayerConstraintsHelper::constrainToSuperMidX(*this);
    LayerConstraintsHelper::constraintAttributeToSupelayer(*this, attribute, offset);
}

void QLXTextLayer::constrainCentered()
{
    setConstraints({});
    LayerConstraintsHelper::constrainToSuperMidX(*this);
    LayerConstraintsHelper::constrainToSuperMidY(*this);
}

void QLXTextLayer::setFontSize(double points) { m_textLayer->setFontSize(points); }
double QLXTextLayer::fontSize() const { return m_textLayer->fontSize(); }
void QLXTextLayer::setTextAlignment(const QString &mode) { m_textLayer->setAlignmentMode(mode); }
void QLXTextLayer::setTextBorderWidth(int inset)
{
    LayerConstraintsHelper::constrainToSuperlayerWithInset(*m_textLayer, inset);
}

void QLXTextLayer::showInTime(float seconds)
{
    plat::Transaction::begin();
    plat::Transaction::setAnimationDuration(seconds);
    setOpacity(1.0f);
    plat::Transaction::commit();
}

void QLXTextLayer::hideInTime(float seconds)
{
    plat::Transaction::begin();
    plat::Transaction::setAnimationDuration(seconds);
    setOpacity(0.0f);
    plat::Transaction::commit();
}

void QLXTextLayer::show() { showInTime(kShowSeconds); }
void QLXTextLayer::hide() { hideInTime(kHideSeconds); }

void QLXTextLayer::applyTextAndWidth(const QString &text, double width)
{
    const QRectF f = frame();
    setFrame(QRectF(f.x(), f.y(), width, f.height()));
    plat::Transaction::begin();
    m_textLayer->setString(text);
    show();
    plat::Transaction::commit();
}

void QLXTextLayer::setTextAndWidth(const QString &text)
{
    applyTextAndWidth(text, QFontMetricsF(m_textLayer->effectiveFont()).horizontalAdvance(text));
}

void QLXTextLayer::setTextAndWidth(const QString &text, const QFont &font)
{
    m_textLayer->setFont(font);
    if (font.pointSizeF() > 0)
        m_textLayer->setFontSize(font.pointSizeF());
    applyTextAndWidth(text, QFontMetricsF(font).horizontalAdvance(text));
}

void QLXTextLayer::setBackgroundAlpha(float alpha)
{
    QColor black(0, 0, 0);
    black.setAlphaF(std::clamp(alpha, 0.0f, 1.0f));
    setBackgroundColor(black);
}

void QLXTextLayer::setString(const QString &text) { m_textLayer->setString(text); }
QString QLXTextLayer::string() const { return m_textLayer->string(); }
