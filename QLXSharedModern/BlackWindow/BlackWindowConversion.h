#pragma once
// Conversion of a built widget tree to the dark look: every standard
// control it recognises gets the matching dark cell while keeping what it
// was set up with (its widget keeps text, values, ranges, items, actions,
// fonts, shortcuts and connections; what the old cell carried is copied
// into the new one); scroll areas get dark scroll bars and stop drawing
// their background. A control whose identifier (objectName) begins
// "noHUD." keeps its look. With themes switched off nothing is converted.
//
// Controls and their dark cells: pop-ups (QComboBox) BlackPopupCell,
// sliders (QSlider, and QDial for circular ones) BlackSliderCell, text fields (QLineEdit, QLabel)
// BlackTextFieldCell, steppers (QLXStepper) BlackStepperCell, buttons
// (QAbstractButton) BlackButtonCell; token fields (QLXTokenField) keep
// their drawing and only lose their background. Containers: scroll areas (item views
// included: a table keeps its cells; a list view, shown as a collection,
// also gets clear base and alternate base colours), tab widgets (every page)
// and any other widget's children, in order.
//
// Threads: main thread only.
#include "QLXSharedModernExport.h"

#include <QtCore/QString>
#include <QtCore/QList>

#include <memory>

class QAbstractButton;
class QLXControlCell;
class QLXStepper;
class QLXWindowTheme;
class QWidget;

class QLXSHAREDMODERN_EXPORT BlackWindowConversion
{
public:
    BlackWindowConversion() = delete;

    // Converts one widget and what lies inside it (nothing when themes are off).
    static void convertControlsToDarkHUD(QWidget *view);
    // Each in order (nothing when themes are off).
    static void convertSubviewsToDarkHUD(const QList<QWidget *> &views);

    // "^(noHUD\.)(.*)": group 1 the prefix, group 2 the rest.
    static QString noHUDRegEx();
    // The identifier without the "noHUD." prefix; unchanged without it.
    static QString stripNOHUD(const QString &identifier);

    static void convertStepper(QLXStepper *stepper);
    static void convertButton(QAbstractButton *button);
    // With a theme table of the caller's (the shared one when null).
    static void convertButton(QAbstractButton *button, const std::shared_ptr<QLXWindowTheme> &theme);

    // The copy family: from one control's cell to another's (the same
    // control or another). Widget state is copied only between different
    // controls; the cells' own fields whenever both cells carry them.
    static void copyCellPropertiesFrom(QWidget *sourceControl, QWidget *destinationControl);
    static void copyButtonCellPropertiesFrom(QLXControlCell *source, QLXControlCell *destination);
    static void copyPopupButtonCellPropertiesFrom(QLXControlCell *source, QLXControlCell *destination);
    static void copySliderCellPropertiesFrom(QWidget *sourceControl, QWidget *destinationControl);
    static void copyTextCellPropertiesFrom(QWidget *sourceControl, QWidget *destinationControl);
    // The text properties, then a token field's editability, background,
    // border, delegate, tokenizing characters and token style.
    static void copyTokenCellPropertiesFrom(QWidget *sourceControl, QWidget *destinationControl);
};
