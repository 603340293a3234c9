#include "QLXSharedEditing/Source/Properties2/UI/EtchedTextInnerBox.h"

#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QPainter>

EtchedTextInnerBox::EtchedTextInnerBox(QWidget *parent)
    : BlackBoxView(parent)
{
    setIndentVisibleOnTop(true);
}

EtchedTextInnerBox::~EtchedTextInnerBox() = default;

void EtchedTextInnerBox::setTextToShowWhenEmpty(const QString &text)
{
    m_text = text;
    updateGeometry();
    // Redrawn from the main loop, as a change of the layer's contents is.
    QPointer<EtchedTextInnerBox> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->update();
    });
}

QFont EtchedTextInnerBox::etchedFont() const
{
    QFont bold = font();
    bold.setBold(true);
    bold.setPointSize(24);
    return bold;
}

QSize EtchedTextInnerBox::sizeHint() const
{
    if (m_text.isEmpty() || !m_isEmpty)
        return BlackBoxView::sizeHint();
    return QFontMetrics(etchedFont()).size(Qt::TextSingleLine, m_text) + QSize(4, 4);
}

void EtchedTextInnerBox::paintEvent(QPaintEvent *event)
{
    BlackBoxView::paintEvent(event);
    if (m_text.isEmpty() || !m_isEmpty)
        return;
    QPainter painter(this);
    painter.setFont(etchedFont());
    const std::shared_ptr<QLXWindowTheme> theme = QLXWindowTheme::theme();
    QColor shadow = theme ? theme->textColor() : palette().color(QPalette::Light);
    shadow.setAlphaF(0.5);
    QColor text = theme ? theme->titleBarStartColor() : palette().color(QPalette::Text);
    text.setAlphaF(0.5);
    painter.setPen(shadow);
    painter.drawText(rect().translated(0, 1), Qt::AlignCenter, m_text);
    painter.setPen(text);
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}
