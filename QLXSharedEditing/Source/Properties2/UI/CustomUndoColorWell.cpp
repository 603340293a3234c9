#include "QLXSharedEditing/Source/Properties2/UI/CustomUndoColorWell.h"

#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QColorDialog>

namespace {
QPointer<CustomUndoColorWell> g_panelWell; // the well the shared panel edits
} // namespace

CustomUndoColorWell::CustomUndoColorWell(QWidget *parent)
    : BlackColorWell(parent)
{}

CustomUndoColorWell::~CustomUndoColorWell() = default;

void CustomUndoColorWell::setColorValue(const QColor &colour)
{
    const QColor old = color();
    if (old == colour)
        return;
    setColor(colour);
    // The edit is told first, while the selection still holds the old
    // colour; then the binding writes the new one.
    emit colorChangedFrom(old, colour);
    emit colorChanged(colour);
}

void CustomUndoColorWell::showColor(const QColor &colour)
{
    if (color() == colour)
        return;
    setColor(colour);
    emit colorChanged(colour);
}

void CustomUndoColorWell::setCustomUndoTrackingTarget(const std::weak_ptr<ZephroCustomUndoTrackingTarget> &target,
                                                      const QString &keyPath)
{
    m_tracking.setTrackingTarget(target);
    m_tracking.setKeyPath(keyPath);
}

QColorDialog *CustomUndoColorWell::sharedColorPanel()
{
    static QPointer<QColorDialog> panel;
    if (!panel) {
        panel = new QColorDialog;
        panel->setOption(QColorDialog::NoButtons);
        panel->setOption(QColorDialog::ShowAlphaChannel);
        panel->setModal(false);
        QObject::connect(panel, &QColorDialog::currentColorChanged, panel, [](const QColor &colour) {
            if (g_panelWell)
                g_panelWell->setColorValue(colour);
        });
    }
    return panel;
}

void CustomUndoColorWell::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isEnabled())
        return BlackColorWell::mouseReleaseEvent(event);
    QColorDialog *panel = sharedColorPanel();
    g_panelWell = nullptr; // the panel's own colour change is not an edit
    panel->setCurrentColor(color());
    g_panelWell = this;
    panel->show();
    panel->raise();
}
