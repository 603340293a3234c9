#pragma once
// A small round button with an arrow that stands for a web address: a click
// opens the address (SafeLinkOpener: web and mail links only), a drag
// carries it as plain text (nothing else) with an image of the title and
// the address, and the context menu's "Copy Link" puts it on the clipboard
// as plain text.
//
// Bound properties: "url" (QUrl), "title" (QString), "enabled" (bool). The
// defaults are a placeholder address, the title "Link" and enabled.
//
// Threads: main thread only.
#include "QLXSharedExport.h"

#include <QtCore/QMetaType>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class QMenu;
class QMimeData;

class QLXSHARED_EXPORT QLXDraggableLink : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QUrl url READ url WRITE setUrl)
    Q_PROPERTY(QString title READ title WRITE setTitle)

public:
    static const QUrl kPlaceholderUrl;
    static constexpr double kMaximumDragTextWidth = 316.0;

    explicit QLXDraggableLink(QWidget *parent = nullptr);
    ~QLXDraggableLink() override;

    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url) { m_url = url; }
    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    bool isHighlighted() const { return m_highlighted; }
    // Does not redraw.
    void setHighlighted(bool highlighted) { m_highlighted = highlighted; }

    // "url", "title", "enabled".
    QStringList exposedBindings() const;
    QMetaType valueClassForBinding(const QString &binding) const;

    // The context menu ("Copy Link").
    QMenu *linkMenu() const { return m_menu; }

    Qt::DropActions draggingSourceOperationMaskForLocal(bool isLocal) const;
    // The drag image: the title (or "Link") above the address, each cut in
    // its middle at 316 points, on a rounded pale panel.
    QImage createDragImage() const;
    // What a drag carries: the address as plain text only. Null without an address.
    QMimeData *createDragData() const;
    // Puts the address on the clipboard as plain text; nothing without an address.
    void copyToPasteboard();

    QSize sizeHint() const override { return QSize(16, 16); }

    // The colours the button draws with now.
    QColor buttonColor() const;
    QColor arrowColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void rightMouseDown();
    void startDrag();

    QUrl m_url;
    QString m_title;
    bool m_highlighted = false;
    QMenu *m_menu = nullptr;
};
