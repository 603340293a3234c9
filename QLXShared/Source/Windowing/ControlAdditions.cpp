#include "QLXShared/Source/Windowing/ControlAdditions.h"

#include "QLXShared/Source/Windowing/ViewAdditions.h"

#include <QtWidgets/QAbstractButton>

namespace ControlAdditions {

namespace {

constexpr char kShowMenuConnectedProperty[] = "__qlx_showMenuConnected";

} // namespace

void setupCellTargetToSelfShowMenu(QAbstractButton *control)
{
    if (!control || control->property(kShowMenuConnectedProperty).toBool())
        return;
    control->setProperty(kShowMenuConnectedProperty, true);
    QObject::connect(control, &QAbstractButton::clicked, control,
                     [control] { ViewAdditions::showMenu(control, control); });
}

} // namespace ControlAdditions
