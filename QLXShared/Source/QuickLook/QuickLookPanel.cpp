#include "QLXShared/Source/QuickLook/QuickLookPanel.h"

#include "QLXShared/Source/QuickLook/QuickLookPanelDataSource.h"

#include "Platform/Media/PreviewFrameDecoder.h"

#include <QtCore/QFileInfo>
#include <QtGui/QImageReader>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QFileIconProvider>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

// Owned by the main thread; kept for the life of the application (a child
// of nothing, deleted with the process).
QuickLookPanel *&sharedPanel()
{
    static QuickLookPanel *panel = nullptr;
    return panel;
}

QImage frameImage(const plat::PreviewFrame &frame)
{
    const QImage view(reinterpret_cast<const uchar *>(frame.rgba.constData()), frame.width, frame.height,
                      frame.bytesPerRow, QImage::Format_RGBA8888);
    return view.copy();
}

QImage scaledToPreview(const QImage &image)
{
    if (image.isNull() || std::max(image.width(), image.height()) <= QuickLookPanel::kPreviewSidePixels)
        return image;
    return image.scaled(QuickLookPanel::kPreviewSidePixels, QuickLookPanel::kPreviewSidePixels, Qt::KeepAspectRatio,
                        Qt::SmoothTransformation);
}

} // namespace

QuickLookPanel *QuickLookPanel::sharedPreviewPanel()
{
    if (!sharedPanel())
        sharedPanel() = new QuickLookPanel;
    return sharedPanel();
}

bool QuickLookPanel::sharedPreviewPanelExists() { return sharedPanel() != nullptr; }

QuickLookPanel::QuickLookPanel(QWidget *parent)
    : QWidget(parent, Qt::Tool)
{
    setWindowTitle(tr("Preview"));
    auto *layout = new QVBoxLayout(this);
    m_pictureLabel = new QLabel(this);
    m_pictureLabel->setAlignment(Qt::AlignCenter);
    m_pictureLabel->setMinimumSize(320, 240);
    m_nameLabel = new QLabel(this);
    m_nameLabel->setAlignment(Qt::AlignCenter);
    m_nameLabel->setTextFormat(Qt::PlainText);
    m_positionLabel = new QLabel(this);
    m_positionLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_pictureLabel, 1);
    layout->addWidget(m_nameLabel);
    layout->addWidget(m_positionLabel);
    setFocusPolicy(Qt::StrongFocus);
}

void QuickLookPanel::setDataSource(QuickLookPanelDataSource *dataSource) { m_dataSource = dataSource; }

int QuickLookPanel::itemCount()
{
    return m_dataSource ? std::max(0, m_dataSource->numberOfPreviewItemsInPreviewPanel(this)) : 0;
}

void QuickLookPanel::updateController()
{
    const int count = itemCount();
    m_currentIndex = count == 0 ? 0 : std::clamp(m_currentIndex, 0, count - 1);
    showCurrentItem();
}

void QuickLookPanel::setCurrentPreviewItemIndex(int index)
{
    const int count = itemCount();
    m_currentIndex = count == 0 ? 0 : std::clamp(index, 0, count - 1);
    showCurrentItem();
}

QImage QuickLookPanel::pictureForItem(const QUrl &item)
{
    if (!item.isLocalFile())
        return QImage();
    const QString path = item.toLocalFile();
    QImageReader reader(path);
    if (reader.canRead()) {
        const QImage image = reader.read();
        if (!image.isNull())
            return scaledToPreview(image);
    }
    if (const std::optional<plat::PreviewFrame> frame = plat::PreviewFrameDecoder::decodeFirstFrame(path,
                                                                                                    kPreviewSidePixels))
        return frameImage(*frame);
    return QImage();
}

void QuickLookPanel::showCurrentItem()
{
    const int count = itemCount();
    m_currentItem = count > 0 && m_dataSource ? m_dataSource->previewItemAtIndex(this, m_currentIndex) : std::nullopt;
    m_picture = m_currentItem ? pictureForItem(*m_currentItem) : QImage();
    if (!m_picture.isNull()) {
        m_pictureLabel->setPixmap(QPixmap::fromImage(m_picture));
    } else if (m_currentItem && m_currentItem->isLocalFile()) {
        const QIcon icon = QFileIconProvider().icon(QFileInfo(m_currentItem->toLocalFile()));
        m_pictureLabel->setPixmap(icon.pixmap(128, 128));
    } else {
        m_pictureLabel->clear();
    }
    if (!m_currentItem)
        m_nameLabel->clear();
    else if (m_currentItem->isLocalFile())
        m_nameLabel->setText(QFileInfo(m_currentItem->toLocalFile()).fileName());
    else
        m_nameLabel->setText(m_currentItem->toDisplayString());
    m_positionLabel->setText(count > 0 ? tr("%1 of %2").arg(m_currentIndex + 1).arg(count) : QString());
}

void QuickLookPanel::makeKeyAndOrderFront()
{
    show();
    raise();
    activateWindow();
}

void QuickLookPanel::orderOut() { hide(); }

void QuickLookPanel::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: setCurrentPreviewItemIndex(m_currentIndex - 1); return;
    case Qt::Key_Right:
    case Qt::Key_Down: setCurrentPreviewItemIndex(m_currentIndex + 1); return;
    case Qt::Key_Space:
    case Qt::Key_Escape: orderOut(); return;
    default: QWidget::keyPressEvent(event);
    }
}
