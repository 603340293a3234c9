#include "QLXShared/Source/Utils/MenuAdditions.h"

#include <QtGui/QAction>
#include <QtGui/QFontInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <algorithm>

namespace MenuAdditions {

namespace {

constexpr double kLabelToMenuSizeRatio = 10.0 / 14.0;
constexpr double kSmallestPointSize = 6.0;

QFont makeSmallMenuFont()
{
    QFont font = QApplication::font("QMenu");
    const double menuSize = QFontInfo(font).pointSizeF();
    font.setPointSizeF(std::max(kSmallestPointSize, menuSize * kLabelToMenuSizeRatio));
    return font;
}

} // namespace

QFont smallMenuFont()
{
    // Made once and kept for the process (not destroyed at exit, after the
    // application's fonts are gone).
    static const QFont *font = new QFont(makeSmallMenuFont());
    return *font;
}

QMenu *copyMenu(QMenu *receiver, const QMenu *source, const QString &title)
{
    if (!receiver)
        return nullptr;
    auto *submenu = new QMenu(title, receiver);
    QAction *item = submenu->menuAction();
    item->setFont(smallMenuFont());
    const QList<QAction *> existing = receiver->actions();
    receiver->insertAction(existing.isEmpty() ? nullptr : existing.front(), item);
    if (!source)
        return submenu;
    for (const QAction *sourceItem : source->actions()) {
        if (sourceItem->isSeparator()) {
            submenu->addSeparator();
            continue;
        }
        QAction *copy = submenu->addAction(sourceItem->text());
        copy->setFont(sourceItem->font());
        copy->setData(sourceItem->data());
    }
    return submenu;
}

void copyTitlesToAttributesTitlesSmall(QMenu *menu)
{
    if (!menu)
        return;
    for (QAction *item : menu->actions()) {
        if (QMenu *submenu = item->menu())
            copyTitlesToAttributesTitlesSmall(submenu);
        item->setFont(smallMenuFont());
    }
}

} // namespace MenuAdditions
