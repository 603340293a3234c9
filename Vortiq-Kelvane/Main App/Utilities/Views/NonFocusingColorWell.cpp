#include "Utilities/Views/NonFocusingColorWell.h"

NonFocusingColorWell::NonFocusingColorWell(QWidget *parent)
    : BlackColorWell(parent)
{
    setFocusPolicy(Qt::NoFocus);
}
