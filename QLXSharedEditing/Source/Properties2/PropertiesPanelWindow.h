#pragma once
// The inspector's floating window: a tool window whose Undo and Redo act on
// the project's undo manager, titled "Properties - <title>".
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Properties2/PropertiesPanelUndoManager.h"

#include <QtWidgets/QWidget>

class QLXSHAREDEDITING_EXPORT PropertiesPanelWindow : public QWidget, public PropertiesPanelUndoManager
{
public:
    explicit PropertiesPanelWindow(QWidget *parent = nullptr);
    ~PropertiesPanelWindow() override;

    std::shared_ptr<plat::UndoManager> projectUndoManager() const override { return m_projectUndoManager; }
    void setProjectUndoManager(const std::shared_ptr<plat::UndoManager> &undoManager) override
    {
        m_projectUndoManager = undoManager;
    }
    std::shared_ptr<plat::UndoManager> undoManager() const { return m_projectUndoManager; }
    // "Properties - <title>".
    void setTitle(const QString &title);

private:
    std::shared_ptr<plat::UndoManager> m_projectUndoManager;
};
