#pragma once
// The preview window: shows one item of its data source at a time, a
// picture for image files (QImage), the first frame for movies (FFmpeg
// through plat::PreviewFrameDecoder) and the file's icon and name for
// anything else; web addresses show as text. Left/Up show the previous
// item, Right/Down the next, Space and Escape close the window.
//
// One shared panel per process, made by sharedPreviewPanel() and kept for
// the life of the application.
//
// Threads: main thread only.
#include "QLXSharedExport.h"

#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class QLabel;
class QuickLookPanelDataSource;

class QLXSHARED_EXPORT QuickLookPanel : public QWidget
{
    Q_OBJECT

public:
    // Largest side of a movie frame or picture shown.
    static constexpr int kPreviewSidePixels = 1024;

    // The shared panel, made on first call.
    static QuickLookPanel *sharedPreviewPanel();
    static bool sharedPreviewPanelExists();

    // The data source is referred to, not owned; it must outlive its use here.
    void setDataSource(QuickLookPanelDataSource *dataSource);
    QuickLookPanelDataSource *dataSource() const { return m_dataSource; }

    // Reads the items again from the data source and shows the current one
    // (the index is kept within the items).
    void updateController();
    void reloadData() { updateController(); }

    int currentPreviewItemIndex() const { return m_currentIndex; }
    void setCurrentPreviewItemIndex(int index);
    // The item shown; nullopt without items.
    std::optional<QUrl> currentPreviewItem() const { return m_currentItem; }
    // The picture shown (null when the item has none).
    const QImage &currentPicture() const { return m_picture; }

    // Shows, raises and activates the panel / hides it.
    void makeKeyAndOrderFront();
    void orderOut();

    // The picture for an item: a still image, else a movie's first frame;
    // null when the item is neither (or not a local file).
    static QImage pictureForItem(const QUrl &item);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    explicit QuickLookPanel(QWidget *parent = nullptr);
    void showCurrentItem();
    int itemCount();

    QuickLookPanelDataSource *m_dataSource = nullptr;
    int m_currentIndex = 0;
    std::optional<QUrl> m_currentItem;
    QImage m_picture;
    QLabel *m_pictureLabel = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_positionLabel = nullptr;
};
