#include "QLXShared/Source/Custom Views/URLTextView/TransparentURLTextView.h"

#include "QLXShared/Source/Custom Views/URLTextView/URLTextViewAdditions.h"

#include <QtGui/QTextDocument>

TransparentURLTextView::TransparentURLTextView(QWidget *parent)
    : URLTextView(parent)
{}

TransparentURLTextView::~TransparentURLTextView() = default;

void TransparentURLTextView::fixTextView(QTextEdit *textView)
{
    if (!textView)
        return;
    QTextDocument *copy = textView->document()->clone(textView);
    URLTextViewAdditions::detectURLs(copy, QColor(Qt::blue));
    QPalette palette = textView->viewport()->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    textView->viewport()->setPalette(palette);
    textView->viewport()->setAutoFillBackground(false);
    textView->setFrameShape(QFrame::NoFrame);
    // The copy is the view's child: the view owns it, and drops its old
    // document if it owned that one.
    textView->setDocument(copy);
    if (auto *urlView = qobject_cast<URLTextView *>(textView)) {
        connect(copy, &QTextDocument::contentsChanged, urlView, [urlView] { urlView->resetCursorRects(); });
        urlView->resetCursorRects();
    }
}

void TransparentURLTextView::awakeFromNib() { fixTextView(this); }
