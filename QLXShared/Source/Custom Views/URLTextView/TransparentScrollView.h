#pragma once
// A scroll area without background or border, to hold a transparent text view.
//
// Threads: main thread only.
#include "QLXSharedExport.h"

#include <QtWidgets/QScrollArea>

class QLXSHARED_EXPORT TransparentScrollView : public QScrollArea
{
    Q_OBJECT

public:
    explicit TransparentScrollView(QWidget *parent = nullptr);
    ~TransparentScrollView() override;

    // No background, no border (also done at construction).
    void awakeFromNib();
    bool isOpaque() const { return false; }
};
