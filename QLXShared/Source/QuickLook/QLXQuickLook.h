#pragma once
// Previews files in the shared preview window (QuickLookPanel): keeps the
// list of items to preview, answers the window as its data source and
// toggles it open and closed.
//
//   QLXQuickLook::quickLook().showURLS({QUrl::fromLocalFile(moviePath)});
//
// One shared instance for the process.
//
// Threads: the item list is guarded by the instance's lock (reading the count,
// reading an item and refilling are each done under it), so any thread may
// read or refill it; the window calls (showURLS, open, close) belong on the
// main thread.
#include "QLXSharedExport.h"
#include "QLXShared/Source/QuickLook/QuickLookPanelDataSource.h"

#include <QtCore/QList>
#include <QtCore/QUrl>

#include <mutex>
#include <optional>

class QLXSHARED_EXPORT QLXQuickLook : public QuickLookPanelDataSource
{
public:
    // No list (nullopt) at first.
    QLXQuickLook();
    ~QLXQuickLook() override;
    QLXQuickLook(const QLXQuickLook &) = delete;
    QLXQuickLook &operator=(const QLXQuickLook &) = delete;

    // The shared instance, made on first use and kept for the process.
    static QLXQuickLook &quickLook();

    int numberOfPreviewItemsInPreviewPanel(QuickLookPanel *panel) override;
    std::optional<QUrl> previewItemAtIndex(QuickLookPanel *panel, int index) override;

    // Replaces the items with these, in order; then, with this instance as
    // the shared window's data source, hides the window when it is showing
    // and shows it otherwise.
    void showURLS(const QList<QUrl> &items);

    // Whether the shared window exists and is showing (never makes it).
    bool open() const;
    // Hides the shared window when it is showing.
    void close();

    std::optional<QList<QUrl>> previewItems() const;
    void setPreviewItems(std::optional<QList<QUrl>> items);

private:
    mutable std::mutex m_lock;
    std::optional<QList<QUrl>> m_previewItems; // guarded by m_lock
};
