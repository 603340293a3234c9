#pragma once
// The text field of the inspector's vector rows: empty at first, a plain
// rounded field when themes are off, a bordered field without focus ring
// when they are on.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include <QtWidgets/QLineEdit>

class QLXSHAREDEDITING_EXPORT CustomNSTextField : public QLineEdit
{
public:
    explicit CustomNSTextField(QWidget *parent = nullptr);
};
