#include "QLXSharedEditing/Source/UI/ToolPalette/ToolPaletteItem.h"

#include "QLXSharedEditing/Source/Track View/SegmentColor.h"
#include "QLXSharedEditing/Source/UI/ToolPalette/ToolPalette.h"
#include "QLXSharedEditing/Source/UI/ToolPalette/ToolPaletteCell.h"

#include "QLXSharedModern/AppKit/LayoutAdditions.h"
#include "QLXSharedModern/BlackWindow/Cells/BlackButtonCell.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"
#include "QLXSharedModern/Selection/ScaleAwareLayer.h"

#include "QLXShared/Source/Graphics/QLXGradient.h"

#include "Platform/Bundle/Bundle.h"
#include "Platform/Layers/ConstraintLayoutManager.h"
#include "Platform/Layers/KeyframeAnimation.h"
#include "Platform/Layers/LayerDelegate.h"
#include "Platform/Layers/LayerDrawing.h"
#include "Platform/Layers/LayerHostWidget.h"
#include "Platform/Layers/LayoutConstraint.h"

#include <QtCore/QFileInfo>
#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <cmath>

namespace bbg = black_button_geometry;

const QString ToolPaletteItem::kImageLayerName = QStringLiteral("image");
const QString ToolPaletteItem::kBounceAnimationKey = QStringLiteral("boing");

// The delegate of the item's layers: passes drawing to the item while it
// lives and takes the host's backing scale.
class ToolPaletteItemLayers : public plat::LayerDelegate
{
public:
    explicit ToolPaletteItemLayers(ToolPaletteItem *item)
        : m_item(item)
    {}
    void drawLayer(plat::Layer &layer, QPainter &painter) override
    {
        if (m_item)
            m_item->drawLayer(layer, painter);
    }
    bool drawsLayer(const plat::Layer &) const override { return true; }
    bool layerShouldInheritContentsScale(plat::Layer &, double, QWidget *) override { return true; }

private:
    QPointer<ToolPaletteItem> m_item;
};

namespace {

// The label font at the label size.
constexpr double kToolTitlePointSize = 10.0;
// How far the icon sits below the item's centre.
constexpr double kImageVerticalOffset = -2.0;
constexpr double kBounceScale = 1.2;

QImage loadToolIcon(const QString &name)
{
    if (name.isEmpty())
        return QImage();
    QString path;
    if (name.startsWith(QLatin1String(":/")) || QFileInfo(name).isAbsolute())
        path = name;
    else
        path = plat::Bundle::main().pathForResource(QStringLiteral("Images/%1.png").arg(name));
    if (path.isEmpty())
        return QImage();
    QImage image(path);
    if (!image.isNull())
        image.setDevicePixelRatio(std::max(1.0, double(image.width()) / toolWidthAndHeight));
    return image;
}

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace

ToolPaletteItem::ToolPaletteItem(const QString &identifier, const QString &title, const QString &toolTip,
                                 const QString &iconName, QObject *target, Selector selector, bool staysDownWhenPushed,
                                 QWidget *parent)
    : QAbstractButton(parent)
{
    setGeometry(0, 0, 128, 128);
    auto *cell = new ToolPaletteCell(this);
    setObjectName(identifier);
    m_selectorTarget = target;
    m_selector = std::move(selector);
    m_imageToTextPadding = 0;
    m_textToEdgePadding = 8;
    cell->setBezelStyle(kSmallSquareBezelStyle);
    setStaysDownWhenPushed(staysDownWhenPushed);
    cell->setBordered(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    switchToIconsNamed(iconName);
    LayoutAdditions::setupViewForAutoLayout(this);
    setupLayers();

    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_controlAction && m_controlTarget)
            m_controlAction(this);
    });
    connect(this, &QAbstractButton::pressed, this, &ToolPaletteItem::refreshToolPaletteItem);
    connect(this, &QAbstractButton::released, this, &ToolPaletteItem::refreshToolPaletteItem);
    connect(this, &QAbstractButton::toggled, this, &ToolPaletteItem::refreshToolPaletteItem);

    m_title = title;
    QAbstractButton::setText(title);
    setToolTip(toolTip);
    m_imagePosition = bbg::kImageOnly;
    setImageAndTextConstraints();
    unselect();
}

ToolPaletteItem::~ToolPaletteItem() = default;

ToolPaletteItem *ToolPaletteItem::itemWithIdentifier(const QString &identifier, const QString &icon,
                                                     const QString &title, QObject *target, Selector selector,
                                                     const QString &toolTip)
{
    return itemWithIdentifier(identifier, icon, title, target, std::move(selector), true, toolTip);
}

ToolPaletteItem *ToolPaletteItem::itemWithIdentifier(const QString &identifier, const QString &icon,
                                                     const QString &title, QObject *target, Selector selector,
                                                     bool staysDownWhenPushed, const QString &toolTip)
{
    return new ToolPaletteItem(identifier, title, toolTip, icon, target, std::move(selector), staysDownWhenPushed);
}

ToolPaletteItem *ToolPaletteItem::itemAsButtonWithIdentifier(const QString &identifier, const QString &title,
                                                             QObject *target, Selector selector, const QString &toolTip)
{
    return new ToolPaletteItem(identifier, title, toolTip, QString(), target, std::move(selector), false);
}

// --- Layers ------------------------------------------------------------------

std::shared_ptr<plat::Layer> ToolPaletteItem::makeBackingLayer()
{
    auto layer = plat::Layer::layer();
    layer->setDelegate(m_layerDelegate);
    return layer;
}

void ToolPaletteItem::setupLayers()
{
    m_layerDelegate = std::make_shared<ToolPaletteItemLayers>(this);
    m_host = new plat::LayerHostWidget(this);
    m_host->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_host->setGeometry(rect());
    auto backing = makeBackingLayer();
    backing->setLayoutManager(plat::ConstraintLayoutManager::layoutManager());
    m_host->setRootLayer(backing);

    m_imageLayer = ScaleAwareLayer::create();
    m_imageLayer->setName(kImageLayerName);
    m_imageLayer->setDelegate(m_layerDelegate);
    m_imageLayer->setNeedsDisplayOnBoundsChange(true);
    backing->addSublayer(m_imageLayer);
    backing->setNeedsLayout();
}

std::shared_ptr<plat::Layer> ToolPaletteItem::backingLayer() const { return m_host ? m_host->rootLayer() : nullptr; }

double ToolPaletteItem::borderWidth() const
{
    const auto backing = backingLayer();
    const double scale = backing && backing->contentsScale() > 0 ? backing->contentsScale() : 1.0;
    return 2.0 / scale;
}

void ToolPaletteItem::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    if (m_host)
        m_host->setGeometry(rect());
}

// --- Icons and selection ---------------------------------------------------------

void ToolPaletteItem::switchToIconsNamed(const QString &name)
{
    m_image = loadToolIcon(name);
    m_alternateImage = name.isEmpty() ? QImage() : loadToolIcon(QStringLiteral("%1_active").arg(name));
    refreshToolPaletteItem();
}

void ToolPaletteItem::select()
{
    if (m_palette) {
        m_palette->setStateOfItem(this, true);
    } else {
        setState(kStateOn);
        if (auto *cell = cellAsToolPaletteCell())
            cell->setHighlighted(true);
    }
    // Up to 1.2 with ease-out and back again: the default duration each way.
    auto bounce = plat::KeyframeAnimation::animationWithKeyPath(QStringLiteral("transform.scale"));
    bounce->setValues({1.0, kBounceScale, 1.0});
    bounce->setKeyTimes({0.0, 0.5, 1.0});
    bounce->setTimingFunctions({plat::TimingFunction::easeOut(), plat::TimingFunction::easeIn()});
    bounce->setDuration(2 * plat::Animation::kDefaultDurationSeconds);
    bounce->setRemovedOnCompletion(true);
    if (m_imageLayer) {
        m_imageLayer->addAnimation(bounce, kBounceAnimationKey);
        m_imageLayer->setNeedsDisplay();
    }
}

void ToolPaletteItem::unselect()
{
    setState(kStateOff);
    if (auto *cell = cellAsToolPaletteCell())
        cell->setHighlighted(false);
    if (m_imageLayer)
        m_imageLayer->setNeedsDisplay();
}

void ToolPaletteItem::refreshToolPaletteItem()
{
    if (m_imageLayer)
        m_imageLayer->setNeedsDisplay();
    if (const auto backing = backingLayer())
        backing->setNeedsDisplay();
    update();
}

QImage ToolPaletteItem::currentImage() const
{
    const auto *cell = cellAsToolPaletteCell();
    const bool highlighted = cell && cell->isHighlighted();
    if ((highlighted || state() == kStateOn) && !m_alternateImage.isNull())
        return m_alternateImage;
    return m_image;
}

// --- Properties -------------------------------------------------------------------

void ToolPaletteItem::setToolPalette(ToolPalette *palette)
{
    m_palette = palette;
    updateGeometry();
    setImageAndTextConstraints();
}

void ToolPaletteItem::performSelector()
{
    if (m_selector && m_selectorTarget)
        m_selector(this);
}

void ToolPaletteItem::setStaysDownWhenPushed(bool staysDown)
{
    m_staysDownWhenPushed = staysDown;
    setCheckable(staysDown);
    if (auto *cell = cellAsToolPaletteCell())
        cell->setButtonType(staysDown ? bbg::kToggleButton : bbg::kMomentaryLightButton);
}

void ToolPaletteItem::setTitle(const QString &title)
{
    m_title = title;
    QAbstractButton::setText(title);
    updateGeometry();
    setImageAndTextConstraints();
}

void ToolPaletteItem::setImagePosition(int position)
{
    m_imagePosition = position;
    updateGeometry();
    setImageAndTextConstraints();
}

void ToolPaletteItem::setImageToTextPadding(int padding)
{
    m_imageToTextPadding = padding;
    updateGeometry();
    setImageAndTextConstraints();
}

void ToolPaletteItem::setTextToEdgePadding(int padding)
{
    m_textToEdgePadding = padding;
    updateGeometry();
    refreshToolPaletteItem();
}

void ToolPaletteItem::setImage(const QImage &image)
{
    m_image = image;
    refreshToolPaletteItem();
}

void ToolPaletteItem::setAlternateImage(const QImage &image)
{
    m_alternateImage = image;
    refreshToolPaletteItem();
}

int ToolPaletteItem::state() const
{
    if (isCheckable())
        return isChecked() ? kStateOn : kStateOff;
    return m_momentaryState;
}

void ToolPaletteItem::setState(int state)
{
    if (isCheckable())
        setChecked(state == kStateOn);
    else
        m_momentaryState = state == kStateOn ? kStateOn : kStateOff;
    refreshToolPaletteItem();
}

ToolPaletteCell *ToolPaletteItem::cellAsToolPaletteCell() const { return ToolPaletteCell::cellOf(this); }

bool ToolPaletteItem::etchRightHandEdge() const
{
    const auto *cell = cellAsToolPaletteCell();
    return cell && cell->etchRightHandEdge();
}

void ToolPaletteItem::setEtchRightHandEdge(bool etch)
{
    if (auto *cell = cellAsToolPaletteCell())
        cell->setEtchRightHandEdge(etch);
}

std::shared_ptr<SegmentColor> ToolPaletteItem::colourBar() const
{
    const auto *cell = cellAsToolPaletteCell();
    return cell ? cell->colourBar() : nullptr;
}

void ToolPaletteItem::setColourBar(const std::shared_ptr<SegmentColor> &colour)
{
    if (auto *cell = cellAsToolPaletteCell())
        cell->setColourBar(colour);
}

void ToolPaletteItem::setControlAction(QObject *target, Selector action)
{
    m_controlTarget = target;
    m_controlAction = std::move(action);
}

// --- Sizes and title ---------------------------------------------------------------

QSizeF ToolPaletteItem::itemImageSize() const
{
    if (m_palette)
        return QSizeF(m_palette->toolItemWidth(), m_palette->toolItemHeight());
    return QSizeF(toolWidthAndHeight, toolWidthAndHeight);
}

bool ToolPaletteItem::showTitleText() const { return !m_title.isEmpty() && m_imagePosition > bbg::kImageOnly; }

ToolPaletteItem::TitleAttributes ToolPaletteItem::toolPaletteTitleAttributes() const
{
    TitleAttributes attributes;
    attributes.font = QApplication::font();
    attributes.font.setPointSizeF(kToolTitlePointSize);
    QColor colour = Qt::white;
    if (QLXWindowTheme::enabled()) {
        const auto theme = QLXWindowTheme::theme();
        const auto *cell = cellAsToolPaletteCell();
        colour = cell && cell->isHighlighted() ? theme->texturedButtonHighlightedBorderColor() : theme->textColor();
    }
    attributes.foregroundColour = withAlpha(colour, isEnabled() ? 1.0 : 0.5);
    return attributes;
}

QSizeF ToolPaletteItem::titleSize() const
{
    const QFontMetricsF metrics(toolPaletteTitleAttributes().font);
    return QSizeF(metrics.horizontalAdvance(m_title), metrics.height());
}

QSize ToolPaletteItem::intrinsicContentSize() const
{
    const QSizeF icon = itemImageSize();
    if (showTitleText()) {
        const double width = icon.width() + m_imageToTextPadding + titleSize().width() + m_textToEdgePadding;
        return QSize(int(std::ceil(width)), int(icon.height()));
    }
    return QSize(int(icon.width()), int(icon.height()));
}

QSize ToolPaletteItem::sizeHint() const { return intrinsicContentSize(); }

QSize ToolPaletteItem::minimumSizeHint() const { return intrinsicContentSize(); }

QPointF ToolPaletteItem::titleTextPosition() const
{
    const QSize intrinsic = intrinsicContentSize();
    const QSizeF title = titleSize();
    double x = 0;
    if (m_imagePosition == bbg::kImageRight)
        x = std::trunc(intrinsic.width() - m_imageToTextPadding - title.width());
    else if (m_imagePosition == bbg::kImageLeft)
        x = std::trunc(itemImageSize().width() + m_imageToTextPadding) - 3;
    return QPointF(x + 0.5, intrinsic.height() * 0.5 - title.height() * 0.5 + 0.5);
}

void ToolPaletteItem::setImageAndTextConstraints()
{
    if (!m_imageLayer)
        return;
    using C = plat::LayoutConstraint;
    const QString super = C::kSuperlayerName;
    m_imageLayer->setConstraints({});
    const double iconWidth = itemImageSize().width();
    double offset = 0;
    if (m_imagePosition == bbg::kImageRight)
        offset = m_imageToTextPadding + iconWidth * 0.5;
    else if (m_imagePosition == bbg::kImageLeft)
        offset = -(m_imageToTextPadding + iconWidth * 0.5);
    offset = std::trunc(offset);
    // A square as high as the item, centred a little low and to the side
    // of the title.
    m_imageLayer->addConstraint(C::constraint(C::Height, super, C::Height));
    m_imageLayer->addConstraint(C::constraint(C::MidY, super, C::MidY, kImageVerticalOffset));
    m_imageLayer->addConstraint(C::constraint(C::MidX, super, C::MidX, offset));
    m_imageLayer->addConstraint(C::constraint(C::Width, super, C::Height));
    if (const auto backing = backingLayer())
        backing->setNeedsLayout();
    refreshToolPaletteItem();
}

// --- Drawing ---------------------------------------------------------------------------

void ToolPaletteItem::drawLayer(plat::Layer &layer, QPainter &painter)
{
    const QRectF bounds = layer.bounds();
    const double border = borderWidth();
    const bool etch = etchRightHandEdge();
    painter.save();
    if (&layer == m_imageLayer.get()) {
        const QImage image = currentImage();
        if (!image.isNull()) {
            QRectF target = bounds;
            target.moveTop(bounds.y() - border);
            if (etch)
                target.setWidth(bounds.width() - border);
            painter.setOpacity(isEnabled() ? 1.0 : 0.5);
            plat::LayerDrawing::drawImageUpright(painter, target, image);
        }
    } else {
        const auto theme = QLXWindowTheme::theme();
        if (etch) {
            const double y = bounds.y() + (layer.contentsScale() == 1.0 ? 2.0 : 0.5);
            const QRectF strip(bounds.width() - border, y, border, bounds.height());
            painter.fillRect(strip, QLXGradient::linearGradient(theme->indentGradient()->gradient(), strip, 180, true));
        }
        if (showTitleText()) {
            painter.save();
            painter.translate(0, bounds.height());
            painter.scale(1, -1);
            const TitleAttributes attributes = toolPaletteTitleAttributes();
            painter.setFont(attributes.font);
            painter.setPen(attributes.foregroundColour);
            painter.drawText(QRectF(titleTextPosition(), titleSize()),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_title);
            painter.restore();
        }
        drawColourBar(painter, bounds);
    }
    painter.restore();
}

void ToolPaletteItem::drawColourBar(QPainter &painter, const QRectF &rect)
{
    const auto colour = colourBar();
    if (!colour)
        return;
    const auto backing = backingLayer();
    const double scale = backing && backing->contentsScale() > 0 ? backing->contentsScale() : 1.0;
    const bool enabled = isEnabled();
    QRectF bar(rect.x() + 6, rect.height() * 0.78, rect.width() - 12, 3);
    if (etchRightHandEdge())
        bar.setWidth(bar.width() - borderWidth());

    const auto theme = QLXWindowTheme::theme();
    const QGradientStops rim {{0.0, theme->windowGradientBottomColour()},
                              {1.0, withAlpha(theme->textColor(), enabled ? 0.5 : 0.25)}};
    painter.setPen(Qt::NoPen);
    painter.setBrush(QLXGradient::linearGradient(rim, bar, 90, true));
    painter.drawPath(plat::LayerDrawing::roundedRectPath(bar, 1.5));

    const double pixel = 1.0 / scale;
    const QRectF inner = bar.adjusted(pixel, pixel, -pixel, -pixel);
    const QGradientStops face = enabled ? colour->innerGradient() : colour->outerGradient();
    painter.setBrush(QLXGradient::linearGradient(face, inner, 90, true));
    painter.drawPath(plat::LayerDrawing::roundedRectPath(inner, inner.height() / 2));
}

// --- Events ------------------------------------------------------------------------------

void ToolPaletteItem::paintEvent(QPaintEvent *)
{
    // The layers draw everything (the layer host on top of the item).
}

void ToolPaletteItem::mousePressEvent(QMouseEvent *event)
{
    QAbstractButton::mousePressEvent(event);
    refreshToolPaletteItem();
}

void ToolPaletteItem::mouseMoveEvent(QMouseEvent *event)
{
    QAbstractButton::mouseMoveEvent(event);
    if (auto *cell = cellAsToolPaletteCell())
        cell->continueTracking();
}

void ToolPaletteItem::mouseReleaseEvent(QMouseEvent *event)
{
    QAbstractButton::mouseReleaseEvent(event);
    refreshToolPaletteItem();
}

void ToolPaletteItem::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        if (m_imageLayer)
            m_imageLayer->setNeedsDisplay();
        if (const auto backing = backingLayer())
            backing->setNeedsDisplay();
    }
}
