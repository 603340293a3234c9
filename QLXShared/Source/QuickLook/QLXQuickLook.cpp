#include "QLXShared/Source/QuickLook/QLXQuickLook.h"

#include "QLXShared/Source/QuickLook/QuickLookPanel.h"

QLXQuickLook::QLXQuickLook() = default;

QLXQuickLook::~QLXQuickLook() = default;

QLXQuickLook &QLXQuickLook::quickLook()
{
    // Never destroyed: the window may still refer to it at exit.
    static QLXQuickLook *shared = new QLXQuickLook;
    return *shared;
}

int QLXQuickLook::numberOfPreviewItemsInPreviewPanel(QuickLookPanel *)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_previewItems ? int(m_previewItems->size()) : 0;
}

std::optional<QUrl> QLXQuickLook::previewItemAtIndex(QuickLookPanel *, int index)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    if (!m_previewItems || index < 0 || index >= m_previewItems->size())
        return std::nullopt;
    return m_previewItems->at(index);
}

void QLXQuickLook::showURLS(const QList<QUrl> &items)
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_previewItems = QList<QUrl>();
        for (const QUrl &item : items)
            m_previewItems->append(item);
    }
    QuickLookPanel *panel = QuickLookPanel::sharedPreviewPanel();
    panel->setDataSource(this);
    panel->updateController();
    if (panel->isVisible())
        panel->orderOut();
    else
        panel->makeKeyAndOrderFront();
}

bool QLXQuickLook::open() const
{
    return QuickLookPanel::sharedPreviewPanelExists() && QuickLookPanel::sharedPreviewPanel()->isVisible();
}

void QLXQuickLook::close()
{
    if (open())
        QuickLookPanel::sharedPreviewPanel()->orderOut();
}

std::optional<QList<QUrl>> QLXQuickLook::previewItems() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_previewItems;
}

void QLXQuickLook::setPreviewItems(std::optional<QList<QUrl>> items)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_previewItems = std::move(items);
}
