#pragma once
// A stepper: two small arrow buttons that raise or lower a value by its
// increment, between a minimum and a maximum (wrapping around when asked).
// A press changes the value at once; with autorepeat on, holding the button
// repeats the step after half a second, ten times a second, until release.
//
// Threads: main thread only.
#include "QLXSharedModernExport.h"

#include <QtWidgets/QWidget>

class QTimer;

class QLXSHAREDMODERN_EXPORT QLXStepper : public QWidget
{
    Q_OBJECT
    // What bindings read and write.
    Q_PROPERTY(double doubleValue READ doubleValue WRITE setDoubleValue NOTIFY valueChanged USER true)

public:
    explicit QLXStepper(QWidget *parent = nullptr);
    ~QLXStepper() override;

    double doubleValue() const { return m_value; }
    // Kept within minimum ... maximum.
    void setDoubleValue(double value);
    double minValue() const { return m_minValue; }
    void setMinValue(double minValue);
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double maxValue);
    double increment() const { return m_increment; }
    void setIncrement(double increment) { m_increment = increment; }
    bool valueWraps() const { return m_valueWraps; }
    void setValueWraps(bool wraps) { m_valueWraps = wraps; }
    bool autorepeat() const { return m_autorepeat; }
    void setAutorepeat(bool autorepeat) { m_autorepeat = autorepeat; }

    // One step up (+1) or down (-1), as a click on that arrow.
    void step(int direction);
    // Which arrow a point lies on: +1 the upper half, -1 the lower.
    int directionAt(const QPointF &point) const;

    QSize sizeHint() const override;

signals:
    void valueChanged(double value);
    // A step the user made (the control's action).
    void stepped(double value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void repeatStep();

    double m_value = 0;
    double m_minValue = 0;
    double m_maxValue = 59;
    double m_increment = 1;
    bool m_valueWraps = false;
    bool m_autorepeat = true;
    int m_pressedDirection = 0;
    QTimer *m_repeatTimer = nullptr;
};
