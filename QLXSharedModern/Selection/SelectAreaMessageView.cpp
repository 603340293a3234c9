#include "QLXSharedModern/Selection/SelectAreaMessageView.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

const QString SelectAreaMessageViewController::kWholeScreenMessage = QStringLiteral(
    "Currently the whole screen is selected. Press 'C' to clear the selection and create a new one.");

SelectAreaMessageView::SelectAreaMessageView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_messageLabel = new QLabel(this);
    m_messageLabel->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_messageLabel->setWordWrap(false);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kTextInset, kTextInset, kTextInset, kTextInset);
    layout->addWidget(m_messageLabel);
    if (parent)
        parent->installEventFilter(this);
    QWidget::hide();
}

SelectAreaMessageView::~SelectAreaMessageView() = default;

void SelectAreaMessageView::recentre()
{
    adjustSize();
    if (const QWidget *parent = parentWidget()) {
        const QSize own = size();
        move((parent->width() - own.width()) / 2, (parent->height() - own.height()) / 2);
    }
    raise();
}

bool SelectAreaMessageView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        recentre();
    return QWidget::eventFilter(watched, event);
}

void SelectAreaMessageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    QColor background(Qt::black);
    background.setAlphaF(0.8);
    painter.fillPath(box, background);
    painter.setPen(QPen(Qt::white, 2.0));
    painter.drawPath(box);
}

SelectAreaMessageViewController::SelectAreaMessageViewController(QWidget *parent)
    : m_view(new SelectAreaMessageView(parent))
    , m_ownsView(parent == nullptr)
{}

SelectAreaMessageViewController::~SelectAreaMessageViewController()
{
    if (m_ownsView)
        delete m_view.data();
}

void SelectAreaMessageViewController::showMessage(const QString &message)
{
    if (!m_view)
        return;
    m_view->messageLabel()->setText(message);
    m_view->recentre();
    m_view->show();
}

void SelectAreaMessageViewController::hide()
{
    if (m_view)
        m_view->hide();
}
