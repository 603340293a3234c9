#pragma once
// A view that throws away the constraints its interface description gave it
// and is placed by constraints; the application's views derive from it.
//
// A subclass that builds itself from a description calls
// discardDescriptionConstraints() once the description is applied; the
// constructor switches the view to constraint layout.
//
// Threads: main thread only.
#include "QLXSharedModernExport.h"

#include <QtWidgets/QWidget>

class QLXSHAREDMODERN_EXPORT LiberatedView : public QWidget
{
    Q_OBJECT

public:
    explicit LiberatedView(QWidget *parent = nullptr);
    ~LiberatedView() override;

    // Removes every constraint the view holds (directly, whatever the system
    // version) and keeps the view on constraint layout.
    void discardDescriptionConstraints();
};
