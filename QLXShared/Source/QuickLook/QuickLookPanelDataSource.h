#pragma once
// What the preview panel (QuickLookPanel) asks of its data source: how many
// items there are and the item at an index.
//
// Threads: called on the main thread; implementations guard their own lists.
#include "QLXSharedExport.h"

#include <QtCore/QUrl>

#include <optional>

class QuickLookPanel;

class QLXSHARED_EXPORT QuickLookPanelDataSource
{
public:
    virtual ~QuickLookPanelDataSource();
    virtual int numberOfPreviewItemsInPreviewPanel(QuickLookPanel *panel) = 0;
    // nullopt for an index outside 0 ... count - 1.
    virtual std::optional<QUrl> previewItemAtIndex(QuickLookPanel *panel, int index) = 0;
};
