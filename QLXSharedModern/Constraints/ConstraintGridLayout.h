#pragma once
// Internal to the constraint layout: the grid layout the constraint layout
// engine installs on a container, so that it can tell its own layout from
// one a caller set by hand (which it never replaces).
//
// Threads: the main thread, like its container.
#include <QtWidgets/QGridLayout>

class ConstraintGridLayout : public QGridLayout
{
    Q_OBJECT

public:
    explicit ConstraintGridLayout(QWidget *container);
    ~ConstraintGridLayout() override;
};
