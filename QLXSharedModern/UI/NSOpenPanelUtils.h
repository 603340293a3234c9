#pragma once
// Runs an open panel (a file dialog) that chooses one folder.
//
// Threads: main thread only.
#include "QLXSharedModernExport.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <optional>

class QFileDialog;

class QLXSHAREDMODERN_EXPORT NSOpenPanelUtils
{
public:
    NSOpenPanelUtils() = delete;

    // Response of a confirmed panel.
    static constexpr int kOKResponse = 1;

    // Sets the panel up for one folder (no multiple selection, folders only,
    // links resolved, folder creation as the flag says), with the title and
    // start folder when given; runs it modally; on OK calls the block (when
    // given) with the chosen folder. Nothing is called on cancel.
    static void chooseDestinationFolder(QFileDialog *panel, const std::optional<QString> &startFolder,
                                        const std::optional<QString> &title, bool allowDirectoryCreation,
                                        const std::function<void(const QUrl &folder)> &okBlock);
};
