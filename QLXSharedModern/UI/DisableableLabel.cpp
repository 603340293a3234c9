#include "QLXSharedModern/UI/DisableableLabel.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

DisableableLabel::DisableableLabel(QWidget *parent)
    : QLabel(parent)
{}

DisableableLabel::DisableableLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{}

DisableableLabel::~DisableableLabel() = default;

void DisableableLabel::setEnabled(bool enabled)
{
    if (enabled) {
        if (m_storedTextColor)
            setTextColor(*m_storedTextColor);
    } else {
        if (isEnabled())
            m_storedTextColor = textColor();
        setTextColor(tertiaryLabelColor());
    }
    QLabel::setEnabled(enabled);
}

QColor DisableableLabel::textColor() const { return palette().color(QPalette::Active, QPalette::WindowText); }

void DisableableLabel::setTextColor(const QColor &colour)
{
    QPalette shown = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        shown.setColor(group, QPalette::WindowText, colour);
    setPalette(shown);
}

QColor DisableableLabel::tertiaryLabelColor()
{
    return QGuiApplication::palette().color(QPalette::Active, QPalette::PlaceholderText);
}
