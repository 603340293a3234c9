#pragma once
// The inspector's "Shapes" section, for shape segments (and the text and
// key-press segments derived from them): line and stroke thickness, line
// and stroke colour, and the line join and cap styles, each with its reset
// button. Edits reach every selected shape and are one undo step each.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Properties2/XIBSectionController.h"

#include <QtCore/QVariantList>

class QSlider;
class SelectedObjectPopUpButton;

class QLXSHAREDEDITING_EXPORT ShapesSectionViewController : public XIBSectionController
{
public:
    ShapesSectionViewController();
    ~ShapesSectionViewController() override;

    QString sectionHeading() const override { return QStringLiteral("Shapes"); }
    void loadViewSetupUIControls() override;
    std::vector<QLabel *> labels() const override;
    std::vector<QPushButton *> resetButtons() const override;
    std::vector<QWidget *> viewsForVerticalSpacing() const override;
    void bindSectionsToSelectedObjects() override;
    QString targetClass() const override { return QStringLiteral("ShapeSegment"); }

    void setupSliders();
    void setupColorWells();
    void setupPopups();
    // The pop-ups' entries: {"value": title, "object": style number}.
    static QVariantList capStyles();
    static QVariantList joinStyles();

    // Outlets.
    QLabel *lineWidthLabel = nullptr, *strokeWidthLabel = nullptr, *lineColourLabel = nullptr,
           *strokeColourLabel = nullptr, *joinStyleLabel = nullptr, *capStyleLabel = nullptr;
    QSlider *lineWidthSlider = nullptr, *strokeWidthSlider = nullptr;
    QLabel *lineWidthAmount = nullptr, *strokeWidthAmount = nullptr;
    CustomUndoColorWell *lineColourWell = nullptr, *strokeColourWell = nullptr;
    SelectedObjectPopUpButton *joinStylePopup = nullptr, *capStylePopup = nullptr;
    QPushButton *lineWidthResetButton = nullptr, *strokeWidthResetButton = nullptr, *lineColourResetButton = nullptr,
                *strokeColourResetButton = nullptr, *joinStyleResetButton = nullptr, *capStyleResetButton = nullptr;
};
