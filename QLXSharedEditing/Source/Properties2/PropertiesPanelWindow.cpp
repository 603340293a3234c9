#include "QLXSharedEditing/Source/Properties2/PropertiesPanelWindow.h"

#include "QLXSharedEditing/Source/Properties2/PropertiesPanelUndoManager.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/UndoManager.h"

#include <QtGui/QKeySequence>
#include <QtGui/QShortcut>

PropertiesPanelUndoManager::~PropertiesPanelUndoManager() = default;

PropertiesPanelWindow::PropertiesPanelWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("xib-properties"));
    setTitle(QStringLiteral("Zephro"));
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
