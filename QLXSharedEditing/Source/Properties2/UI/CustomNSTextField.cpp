#include "QLXSharedEditing/Source/Properties2/UI/CustomNSTextField.h"

#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

CustomNSTextField::CustomNSTextField(QWidget *parent)
    : QLineEdit(parent)
{
    clear();
    setReadOnly(false);
    setFrame(true);
    setFocusPolicy(Qt::StrongFocus);
    if (!QLXWindowTheme::disabled())
        setAttribute(Qt::WA_MacShowFocusRect, false);
}
