#include "QLXSharedEditing/Source/UI/ToolPalette/ToolPalette.h"

#include "QLXSharedEditing/Source/UI/ToolPalette/ToolPaletteCell.h"
#include "QLXSharedEditing/Source/UI/ToolPalette/ToolPaletteItem.h"

#include "QLXSharedModern/AppKit/LayoutAdditions.h"
#include "QLXSharedModern/Constraints/ConstraintsHelper.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"

#include <QtCore/QTimer>
#include <QtWidgets/QPushButton>

ToolPalette *ToolPalette::paletteWithColumns(int columns, QWidget *parent)
{
    auto *palette = new ToolPalette(parent);
    palette->setColumnsWide(columns);
    palette->setToolItemHeight(kDefaultToolItemSize);
    palette->setToolItemWidth(kDefaultToolItemSize);
    palette->setColumnSpacing(0);
    palette->setSelectedFirstItemWhenAdding(true);
    return palette;
}

ToolPalette::ToolPalette(QWidget *parent)
    : QWidget(parent)
    , m_redrawTimer(new QTimer(this))
{
    LayoutAdditions::setupViewForAutoLayout(this);
    LayoutAdditions::removeAllConstraints(this);
    // One pending redraw at most: the timer is the queue.
    m_redrawTimer->setSingleShot(true);
    m_redrawTimer->setInterval(kRedrawDelayMilliseconds);
    connect(m_redrawTimer, &QTimer::timeout, this, &ToolPalette::performQueuedRedraw);
}

ToolPalette::~ToolPalette() = default;

QList<QAbstractButton *> ToolPalette::items() const
{
    QList<QAbstractButton *> list;
    list.reserve(m_items.size());
    for (const auto &item : m_items)
        list.append(item.data());
    return list;
}

ToolPaletteItem *ToolPalette::selectedItem() const { return m_selectedItem; }

void ToolPalette::setSelectedItem(ToolPaletteItem *item) { m_selectedItem = item; }

void ToolPalette::preventDuplicateIdentifiers(QAbstractButton *item) const
{
    const QString identifier = item->objectName();
    if (identifier.isEmpty())
        return;
    for (const auto &existing : m_items) {
        if (existing && existing->objectName() == identifier)
            plat::Exception::raise(QStringLiteral("DuplicateItem"),
                                   "Cannot add item %@ (%@), we already have an item with that identifier",
                                   QString::fromLatin1(item->metaObject()->className()), identifier);
    }
}

void ToolPalette::addPaletteItem(ToolPaletteItem *item)
{
    if (!item)
        return;
    preventDuplicateIdentifiers(item);
    item->setToolPalette(this);
    item->setControlAction(this, [this](ToolPaletteItem *sender) { toolPaletteItemClicked(sender); });
    if (m_selectedFirstItemWhenAdding && m_items.isEmpty()) {
        item->setState(ToolPaletteItem::kStateOn);
        toolPaletteItemClicked(item);
    }
    if (item->parentWidget() != this)
        item->setParent(this);
    m_items.append(item);
    queueRedraw();
}

void ToolPalette::addButton(QAbstractButton *button)
{
    if (!button)
        return;
    LayoutAdditions::setupViewForAutoLayout(button);
    preventDuplicateIdentifiers(button);
    if (button->parentWidget() != this)
        button->setParent(this);
    m_items.append(button);
    queueRedraw();
}

void ToolPalette::toolPaletteItemClicked(QObject *sender)
{
    auto *item = qobject_cast<ToolPaletteItem *>(sender);
    if (!item || !item->isEnabled())
        return;
    if (item->staysDownWhenPushed())
        item->select();
    item->performSelector();
}

QList<ToolPaletteItem *> ToolPalette::toolItems() const
{
    QList<ToolPaletteItem *> tools;
    for (const auto &item : m_items)
        if (auto *tool = qobject_cast<ToolPaletteItem *>(item.data()))
            tools.append(tool);
    return tools;
}

ToolPaletteItem *ToolPalette::itemWithIdentifier(const QString &identifier) const
{
    for (ToolPaletteItem *tool : toolItems())
        if (tool->objectName() == identifier)
            return tool;
    return nullptr;
}

void ToolPalette::selectItemWithIdentifier(const QString &identifier)
{
    ToolPaletteItem *chosen = itemWithIdentifier(identifier);
    if (!chosen)
        return;
    for (ToolPaletteItem *tool : toolItems())
        tool->unselect();
    chosen->select();
}

void ToolPalette::setStateOfItem(ToolPaletteItem *item, bool on)
{
    for (ToolPaletteItem *tool : toolItems())
        tool->unselect();
    if (!item)
        return;
    item->setState(on ? ToolPaletteItem::kStateOn : ToolPaletteItem::kStateOff);
    if (auto *cell = item->cellAsToolPaletteCell())
        cell->setHighlighted(on);
}

void ToolPalette::setNeedsDisplay(bool needsDisplay)
{
    if (needsDisplay)
        update();
    reconstructConstraints();
}

void ToolPalette::queueRedraw()
{
    if (!plat::DispatchQueue::isMainThread()) {
        QPointer<ToolPalette> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    self->queueRedraw();
            },
            Qt::QueuedConnection);
        return;
    }
    if (m_redrawTimer->isActive())
        return;
    m_redrawTimer->start();
}

bool ToolPalette::isRedrawPending() const { return m_redrawTimer->isActive(); }

void ToolPalette::performQueuedRedraw() { setNeedsDisplay(true); }

bool ToolPalette::isPlainButton(const QWidget *item)
{
    return item && item->metaObject() == &QPushButton::staticMetaObject;
}

QString ToolPalette::layoutName(QAbstractButton *item) const
{
    if (!item->objectName().isEmpty())
        return ConstraintsHelper::safeVariantOfNameStatic(item->objectName());
    // Items without an identifier still need a name in the formats.
    return QStringLiteral("unnamedPaletteItem%1").arg(m_items.indexOf(item));
}

QStringList ToolPalette::layoutFormats() const
{
    QStringList formats;
    const int s = m_columnSpacing;
    const int h = m_toolItemHeight;
    const int w = std::max(1, m_columnsWide);
    QList<QAbstractButton *> list;
    for (const auto &item : m_items)
        if (item)
            list.append(item.data());

    // Rows.
    QString row;
    int column = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const bool nextIsPlain = i + 1 < list.size() && isPlainButton(list.at(i + 1));
        const int gap = nextIsPlain ? s + kPlainButtonExtraGap : s;
        if (column == 0)
            row = QStringLiteral("|-(%1)-").arg(gap);
        row += QStringLiteral("[%1]-(%2)-").arg(layoutName(list.at(i))).arg(gap);
        if (column < w - 1) {
            ++column;
        } else {
            formats.append(row + QLatin1Char('|'));
            row.clear();
            column = 0;
        }
    }
    if (!row.isEmpty())
        formats.append(row + QLatin1Char('|'));

    // Columns: tool items stacked from the top; plain buttons are centred
    // vertically instead (see reconstructConstraints).
    QStringList columns;
    for (qsizetype n = 0; n < list.size(); ++n) {
        if (isPlainButton(list.at(n)))
            continue;
        const qsizetype k = n % w;
        if (k >= columns.size())
            columns.append(QStringLiteral("V:|"));
        const qsizetype entry = std::min(k, columns.size() - 1);
        columns[entry] += QStringLiteral("-(0)-[%1(%2)]").arg(layoutName(list.at(n))).arg(h);
    }
    for (QString &format : columns) {
        if (list.size() > w)
            format += QStringLiteral("-(>=%1)-|").arg(s);
        formats.append(format);
    }
    return formats;
}

void ToolPalette::reconstructConstraints()
{
    ConstraintsHelper helper;
    for (const auto &item : m_items) {
        if (!item)
            continue;
        if (item->parentWidget() != this) {
            item->setParent(this);
            item->show();
        }
        helper.addViewIntoDictionary(item, layoutName(item));
    }
    for (const QString &format : layoutFormats())
        helper.addConstraint(format);
    for (const auto &item : m_items)
        if (item && isPlainButton(item))
            helper.positionViewToMidOfSuperview(item);
    LayoutAdditions::removeAllConstraints(this);
    helper.addConstraintsToView(this);
}
