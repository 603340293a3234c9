#include "QLXSharedModern/AppKit/ControlSize.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <algorithm>

namespace {

constexpr char kControlSizeProperty[] = "_qlx_controlSize";

qreal pointSizeFor(quint64 size)
{
    const qreal base = QApplication::font().pointSizeF() > 0 ? QApplication::font().pointSizeF() : 10.0;
    switch (size) {
    case ControlSize::kSmall: return std::max<qreal>(6.0, base - 2.0);
    case ControlSize::kMini: return std::max<qreal>(6.0, base - 4.0);
    case ControlSize::kLarge: return base + 2.0;
    default: return base;
    }
}

} // namespace

bool ControlSize::isControl(const QWidget *widget)
{
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QAbstractSlider *>(widget)
           || qobject_cast<const QAbstractSpinBox *>(widget) || qobject_cast<const QComboBox *>(widget)
           || qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QLabel *>(widget);
}

quint64 ControlSize::controlSize(const QWidget *control)
{
    return control ? control->property(kControlSizeProperty).toULongLong() : kRegular;
}

void ControlSize::setControlSize(QWidget *control, quint64 size)
{
    if (!isControl(control))
        return;
    if (size > kLarge)
        size = kRegular;
    control->setProperty(kControlSizeProperty, size);
    QFont font = control->font();
    font.setPointSizeF(pointSizeFor(size));
    control->setFont(font);
}
