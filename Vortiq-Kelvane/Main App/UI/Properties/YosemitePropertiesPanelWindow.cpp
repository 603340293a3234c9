#include "UI/Properties/YosemitePropertiesPanelWindow.h"

#include "Platform/Bundle/Bundle.h"

YosemitePropertiesPanelWindow::YosemitePropertiesPanelWindow(QWidget *parent)
    : PropertiesPanelWindow(parent)
{
    setObjectName(QStringLiteral("YosemiteXIBPropertiesPanelWindow"));
    // Closing hides the window; the next opening shows the same one.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setTitle(plat::Bundle::main().executableName());
    resize(300, 200);
}

YosemitePropertiesPanelWindow::~YosemitePropertiesPanelWindow() = default;
