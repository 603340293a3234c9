#include "Utilities/Views/DisableableDatePicker.h"

#include <QtGui/QPalette>

DisableableDatePicker::DisableableDatePicker(QWidget *parent)
    : QDateTimeEdit(parent)
{}

QColor DisableableDatePicker::textColor() const
{
    return palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text);
}

void DisableableDatePicker::setTextColor(const QColor &colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Active, QPalette::Text, colour);
    p.setColor(QPalette::Inactive, QPalette::Text, colour);
    p.setColor(QPalette::Disabled, QPalette::Text, colour);
    setPalette(p);
}

void DisableableDatePicker::setEnabled(bool enabled)
{
    if (enabled) {
        if (m_storedTextColor.isValid())
            setTextColor(m_storedTextColor);
    } else {
        if (isEnabled())
            m_storedTextColor = palette().color(QPalette::Active, QPalette::Text);
        setTextColor(m_hasValidDate ? QWidget::palette().color(QPalette::Disabled, QPalette::WindowText)
                                    : QColor(Qt::transparent));
    }
    QDateTimeEdit::setEnabled(enabled);
}

void DisableableDatePicker::setDateValue(const QDateTime &date)
{
    m_hasValidDate = date.isValid();
    if (m_hasValidDate)
        setDateTime(date);
    setEnabled(isEnabled());
}
