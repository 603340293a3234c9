#include "QLXSharedEditing/Source/UI/ToolPalette/ToolPaletteCell.h"

#include "QLXSharedEditing/Source/UI/ToolPalette/ToolPaletteItem.h"

#include "QLXSharedModern/BlackWindow/Cells/BlackButtonCell.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QStringList>

namespace bbg = black_button_geometry;

ToolPaletteCell::ToolPaletteCell(QWidget *control)
    : QLXControlCell(control)
{}

ToolPaletteCell::~ToolPaletteCell() = default;

ToolPaletteCell *ToolPaletteCell::cellOf(const QWidget *control)
{
    return qobject_cast<ToolPaletteCell *>(QLXControlCell::cellOf(control));
}

void ToolPaletteCell::setEtchRightHandEdge(bool etch)
{
    m_etchRightHandEdge = etch;
    refreshControl();
}

void ToolPaletteCell::setColourBar(const std::shared_ptr<SegmentColor> &colour)
{
    m_colourBar = colour;
    refreshControl();
}

bool ToolPaletteCell::isHighlighted() const
{
    if (m_highlighted)
        return true;
    const auto *item = qobject_cast<const ToolPaletteItem *>(controlView());
    return item && item->isDown();
}

void ToolPaletteCell::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    refreshControl();
}

void ToolPaletteCell::setButtonType(quint64 type)
{
    m_buttonType = type;
    switch (type) {
    case bbg::kToggleButton:
        m_highlightsBy = bbg::kPushInMask | bbg::kContentsMask;
        m_showsStateBy = bbg::kContentsMask;
        break;
    case bbg::kMomentaryLightButton:
    default:
        m_highlightsBy = bbg::kChangeBackgroundMask | bbg::kChangeGrayMask;
        m_showsStateBy = 0;
        break;
    }
}

void ToolPaletteCell::startTracking() { refreshControl(); }
void ToolPaletteCell::continueTracking() { refreshControl(); }
void ToolPaletteCell::stopTracking() { refreshControl(); }

void ToolPaletteCell::beforeControlTracking(TrackingPhase phase)
{
    if (phase == TrackingPhase::kPress)
        startTracking();
    else
        stopTracking();
}

void ToolPaletteCell::refreshControl() const
{
    if (auto *item = qobject_cast<ToolPaletteItem *>(controlView()))
        item->refreshToolPaletteItem();
}

QString ToolPaletteCell::description() const
{
    QString text;
    if (const auto *item = qobject_cast<const ToolPaletteItem *>(controlView()))
        text = plat::format("Tool: %@, Highlighted: %d, ", item->title(), int(isHighlighted()));
    QStringList names;
    if (m_showsStateBy & bbg::kContentsMask)
        names << QStringLiteral("contents");
    if (m_showsStateBy & bbg::kPushInMask)
        names << QStringLiteral("pushIn");
    if (m_showsStateBy & bbg::kChangeGrayMask)
        names << QStringLiteral("changeGray");
    if (m_showsStateBy & bbg::kChangeBackgroundMask)
        names << QStringLiteral("changeBackground");
    return text + names.join(QStringLiteral(", "));
}
