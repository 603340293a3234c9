#include "QLXSharedModern/UI/NSOpenPanelUtils.h"

#include <QtWidgets/QFileDialog>

void NSOpenPanelUtils::chooseDestinationFolder(QFileDialog *panel, const std::optional<QString> &startFolder,
                                               const std::optional<QString> &title, bool allowDirectoryCreation,
                                               const std::function<void(const QUrl &folder)> &okBlock)
{
    if (!panel)
        return;
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly, true);
    panel->setOption(QFileDialog::DontResolveSymlinks, false);
    panel->setOption(QFileDialog::ReadOnly, !allowDirectoryCreation);
    if (title)
        panel->setWindowTitle(*title);
    if (startFolder)
        panel->setDirectoryUrl(QUrl::fromLocalFile(*startFolder));
    const int response = panel->exec();
    if (response != kOKResponse || !okBlock)
        return;
    const QList<QUrl> chosen = panel->selectedUrls();
    if (!chosen.isEmpty())
        okBlock(chosen.first());
}
