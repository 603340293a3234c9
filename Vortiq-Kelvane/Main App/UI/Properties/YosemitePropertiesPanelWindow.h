#pragma once
// The properties panel's window: floating above the application's windows,
// kept (hidden) when closed, titled "Properties - <application>", able to
// become the active window; its Undo and Redo act on the project's undo
// manager that the inspector copies into it.
//
// Threads: main thread only.
#include "VortiqKelvaneAppExport.h"

#include "QLXSharedEditing/Source/Properties2/PropertiesPanelWindow.h"

class VORTIQKELVANEAPP_EXPORT YosemitePropertiesPanelWindow : public PropertiesPanelWindow
{
public:
    explicit YosemitePropertiesPanelWindow(QWidget *parent = nullptr);
    ~YosemitePropertiesPanelWindow() override;

    static bool canBecomeKeyWindow() { return true; }
    static bool canBecomeMainWindow() { return false; }
};
