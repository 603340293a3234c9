#pragma once
// The dark rounded panel of the area-selection overlay: one row of
// instructions, the size preset menu and the width and height fields with
// their steppers (with a warning over them for an empty selection), a rule,
// three columns of keys and what they do, and on the right, in area mode,
// the magnifier.
//
// Main thread only (widgets).
#include "QLXSharedModernExport.h"

#include <QtWidgets/QWidget>

class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QToolButton;
class ZoomedInView;

// Two small arrow buttons that step a value up or down.
class QLXSHAREDMODERN_EXPORT SelectAreaStepper : public QWidget
{
public:
    explicit SelectAreaStepper(QWidget *parent = nullptr);
    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }

private:
    QToolButton *m_up = nullptr;
    QToolButton *m_down = nullptr;
};

class QLXSHAREDMODERN_EXPORT SelectAreaControlView : public QWidget
{
public:
    explicit SelectAreaControlView(QWidget *parent = nullptr);
    ~SelectAreaControlView() override;

    QLabel *instructionsLabel = nullptr;
    QComboBox *selectSizePresetPopup = nullptr;
    QLabel *widthLabel = nullptr;
    QLineEdit *widthTextField = nullptr;
    SelectAreaStepper *widthStepper = nullptr;
    QLabel *heightLabel = nullptr;
    QLineEdit *heightTextField = nullptr;
    SelectAreaStepper *heightStepper = nullptr;
    QLabel *noSelectionWarningLabel = nullptr;
    QFrame *horizontalSeparator = nullptr;
    QFrame *verticalSeparator = nullptr;
    QLabel *shortcutKeysLabel1 = nullptr;
    QLabel *shortcutDescriptionsLabel1 = nullptr;
    QLabel *shortcutKeysLabel2 = nullptr;
    QLabel *shortcutDescriptionsLabel2 = nullptr;
    QLabel *shortcutKeysLabel3 = nullptr;
    QLabel *shortcutDescriptionsLabel3 = nullptr;
    ZoomedInView *zoomedInView = nullptr;

    bool showZoomedInView() const { return m_showZoomedInView; }
    // Shows the rule and the magnifier on the right, or takes both away.
    void setShowZoomedInView(bool show);
    // The warning's text colour.
    void setWarningColor(const QColor &color);
    QColor warningColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_showZoomedInView = false;
};
