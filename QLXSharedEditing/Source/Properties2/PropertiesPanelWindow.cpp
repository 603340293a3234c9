#include "QLXSharedEditing/Source/Properties2/PropertiesPanelWindow.h"

#include "QLXSharedEditing/Source/Properties2/PropertiesPanelUndoManager.h"

#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/UndoManager.h"

#include <QtGui/QKeySequence>
#include <QtGui/QPalette>
#include <QtGui/QShortcut>

PropertiesPanelUndoManager::~PropertiesPanelUndoManager() = default;

PropertiesPanelWindow::PropertiesPanelWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("xib-properties"));
    setTitle(QStringLiteral("Zephro"));
    // With the dark window theme on, the panel is as dark as its converted
    // controls, whose light labels would not show on the standard colour;
    // with it off (as the application runs) it keeps the standard colours.
    if (QLXWindowTheme::enabled())
        if (const auto theme = QLXWindowTheme::theme()) {
            QColor background = theme->propertiesBackgroundColour();
            background.setAlphaF(1.0f);
            QPalette colours = palette();
            colours.setColor(QPalette::Window, background);
            colours.setColor(QPalette::WindowText, theme->textColor());
            setPalette(colours);
            setAutoFillBackground(true);
        }
    // Undo and Redo in the panel act on the project.
    auto *undo = new QShortcut(QKeySequence::Undo, this);
    QObject::connect(undo, &QShortcut::activated, this, [this] {
        if (m_projectUndoManager && m_projectUndoManager->canUndo())
            m_projectUndoManager->undo();
    });
    auto *redo = new QShortcut(QKeySequence::Redo, this);
    QObject::connect(redo, &QShortcut::activated, this, [this] {
        if (m_projectUndoManager && m_projectUndoManager->canRedo())
            m_projectUndoManager->redo();
    });
}

PropertiesPanelWindow::~PropertiesPanelWindow() = default;

void PropertiesPanelWindow::setTitle(const QString &title) { setWindowTitle(plat::format("Properties - %@", title)); }
