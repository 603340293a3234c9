#include "QLXShared/Source/Custom Views/QLXDraggableLink.h"

#include "QLXShared/Source/Custom Views/SafeLinkOpener.h"
#include "QLXShared/Source/Fonts/FontSizingInfo.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaProperty>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QDrag>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <cmath>

const QUrl QLXDraggableLink::kPlaceholderUrl = QUrl(QStringLiteral("https://www.vortiq-kelvane.example/"));

namespace {

QColor whiteLevel(float white, float alpha = 1.0f) { return QColor::fromRgbF(white, white, white, alpha); }

QFont namedFont(const QString &family, double pointSize, bool bold)
{
    QFont font(family);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

} // namespace

QLXDraggableLink::QLXDraggableLink(QWidget *parent)
    : QWidget(parent)
    , m_url(kPlaceholderUrl)
    , m_title(QStringLiteral("Link"))
    , m_menu(new QMenu(QStringLiteral("foo"), this))
{
    QAction *copy = m_menu->addAction(QCoreApplication::translate("QLXDraggableLink", "Copy Link"));
    connect(copy, &QAction::triggered, this, [this] { copyToPasteboard(); });
}

QLXDraggableLink::~QLXDraggableLink() = default;

QStringList QLXDraggableLink::exposedBindings() const
{
    return {QStringLiteral("url"), QStringLiteral("title"), QStringLiteral("enabled")};
}

QMetaType QLXDraggableLink::valueClassForBinding(const QString &binding) const
{
    if (binding == QLatin1String("url"))
        return QMetaType::fromType<QUrl>();
    if (binding == QLatin1String("title"))
        return QMetaType::fromType<QString>();
    const int index = metaObject()->indexOfProperty(binding.toUtf8().constData());
    return index < 0 ? QMetaType() : metaObject()->property(index).metaType();
}

Qt::DropActions QLXDraggableLink::draggingSourceOperationMaskForLocal(bool) const { return Qt::CopyAction; }

QColor QLXDraggableLink::buttonColor() const
{
    if (!isEnabled())
        return whiteLevel(0.7f);
    return whiteLevel(m_highlighted ? 0.4f : 0.6f);
}

QColor QLXDraggableLink::arrowColor() const { return whiteLevel(isEnabled() ? 0.15f : 0.5f); }

void QLXDraggableLink::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(0, height());
    painter.scale(1, -1);
    const double w = width(), h = height();
    QPainterPath circle;
    circle.addRoundedRect(QRectF(1, 1, w - 2, h - 2), (w - 2) / 2, (w - 2) / 2);
    painter.fillPath(circle, buttonColor());

    const QPointF arrow[] = {{5, 9}, {8, 9}, {8, 11}, {12, 8}, {8, 5}, {8, 7}, {5, 7}};
    painter.setPen(Qt::NoPen);
    painter.setBrush(whiteLevel(0.85f));
    painter.drawPolygon(QPolygonF(QList<QPointF>(std::begin(arrow), std::end(arrow))).translated(0, -1));
    painter.setBrush(arrowColor());
    painter.drawPolygon(arrow, 7);
}

void QLXDraggableLink::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        rightMouseDown();
        return;
    }
    if (event->button() == Qt::LeftButton && m_url.isValid() && !m_url.isEmpty()) {
        m_highlighted = true;
        update();
    }
}

void QLXDraggableLink::rightMouseDown()
{
    QFont small = m_menu->font();
    small.setPointSizeF(std::max(1.0, QFontInfo(small).pointSizeF() - 2));
    m_menu->setFont(small);
    // Just below the button's bottom-left corner.
    m_menu->popup(mapToGlobal(QPoint(0, height() + 4)));
}

void QLXDraggableLink::mouseReleaseEvent(QMouseEvent *event)
{
    m_highlighted = false;
    if (event->button() != Qt::LeftButton)
        return;
    if (rect().contains(event->position().toPoint())) {
        if (m_url.isValid() && !m_url.isEmpty())
            SafeLinkOpener::openLink(m_url);
        else
            QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "url cannot be nil: check your bindings");
    }
    update();
}

void QLXDraggableLink::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if (m_url.isEmpty() || !m_url.isValid()) {
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync,
                     "url cannot be nil: check your bindings. ignoring drag operation.");
        return;
    }
    m_highlighted = false;
    update();
    startDrag();
}

QMimeData *QLXDraggableLink::createDragData() const
{
    if (m_url.isEmpty() || !m_url.isValid())
        return nullptr;
    auto *data = new QMimeData;
    data->setText(m_url.toString(QUrl::FullyEncoded));
    return data;
}

void QLXDraggableLink::startDrag()
{
    auto *drag = new QDrag(this);
    drag->setMimeData(createDragData());
    const QImage image = createDragImage();
    drag->setPixmap(QPixmap::fromImage(image));
    // Centred on the pointer horizontally, standing on it.
    drag->setHotSpot(QPoint(image.width() / 2, image.height()));
    drag->exec(draggingSourceOperationMaskForLocal(false));
}

void QLXDraggableLink::copyToPasteboard()
{
    if (m_url.isEmpty() || !m_url.isValid())
        return;
    QGuiApplication::clipboard()->setText(m_url.toString(QUrl::FullyEncoded));
}

QImage QLXDraggableLink::createDragImage() const
{
    const QString title = m_title.isNull() ? QStringLiteral("Link") : m_title;
    const QString address = m_url.toString(QUrl::FullyEncoded);
    const QFont titleFont = namedFont(QStringLiteral("Lucida Grande"), 11, true);
    const QFont addressFont = namedFont(QStringLiteral("Lucida Grande"), 10, false);
    const QSizeF titleSize = FontSizingInfo::sizingWithStringAndFont(title, titleFont).textSize();
    const QSizeF addressSize = FontSizingInfo::sizingWithStringAndFont(address, addressFont).textSize();

    const double imageWidth = std::min(std::max(titleSize.width(), addressSize.width()), kMaximumDragTextWidth) + 14;
    const double imageHeight = titleSize.height() + addressSize.height() + 2;
    QImage image(int(std::ceil(imageWidth)), int(std::ceil(imageHeight)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(0, 0, image.width(), image.height()), 4, 4);
    painter.fillPath(panel, whiteLevel(0.7f, 0.85f));

    // Rectangles from the bottom (the address) up (the title), in Qt's y-down terms.
    const double h = image.height();
    const double addressWidth = std::min(addressSize.width(), kMaximumDragTextWidth);
    const double titleWidth = std::min(titleSize.width(), kMaximumDragTextWidth);
    const QRectF addressRect(4, h - 3 - addressSize.height(), addressWidth, addressSize.height());
    const QRectF titleRect(4, h - (addressSize.height() + 1) - titleSize.height(), titleWidth, titleSize.height());
    const auto drawLine = [&painter](const QRectF &rect, const QFont &font, const QString &text) {
        painter.setFont(font);
        const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideMiddle, rect.width() + 0.5);
        painter.setPen(whiteLevel(1.0f));
        painter.drawText(rect.translated(0, 1), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        painter.setPen(whiteLevel(0.15f));
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    };
    drawLine(addressRect, addressFont, address);
    drawLine(titleRect, titleFont, title);
    return image;
}
