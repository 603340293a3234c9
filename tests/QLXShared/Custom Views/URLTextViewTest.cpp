// Link detection as a table of words, and following links with the mouse
// in a text view on the test X server.
#include "QLXShared/Source/Custom Views/URLTextView/RectArrayFunctions.h"
#include "QLXShared/Source/Custom Views/URLTextView/TransparentScrollView.h"
#include "QLXShared/Source/Custom Views/URLTextView/TransparentURLTextView.h"
#include "QLXShared/Source/Custom Views/URLTextView/URLTextViewAdditions.h"

#include "tests/QLXShared/Custom Views/WidgetTestSupport.h"
#include "tests/support/VkTest.h"

#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>

#include <gtest/gtest.h>

namespace {

struct WordCase
{
    const char *word;
    const char *url; // nullptr: not a link
};

// The anchors of a document: (start, length, href).
struct Anchor
{
    int start;
    int length;
    QString href;
    QColor color;
    bool underlined;
};

std::vector<Anchor> anchorsOf(const QTextDocument &document)
{
    std::vector<Anchor> anchors;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.isAnchor())
                anchors.push_back({fragment.position(), fragment.length(), format.anchorHref(),
                                   format.foreground().color(), format.fontUnderline()});
        }
    }
    return anchors;
}

QColor colorAt(const QTextDocument *document, int position)
{
    QTextCursor cursor(const_cast<QTextDocument *>(document));
    cursor.setPosition(position + 1);
    return cursor.charFormat().foreground().color();
}

} // namespace

TEST(URLTextViewAdditions, FindURLFollowsTheRules)
{
    const WordCase cases[] = {
        {"https://example.org/a?b=c", "https://example.org/a?b=c"},
        {"svn://host/repo", "svn://host/repo"},
        {"www.example.com", "http://www.example.com"},
        {"www.example.com,", "http://www.example.com,"},
        {"ftp.example.org", "ftp://ftp.example.org"},
        {"gopher.example.org", "gopher://gopher.example.org"},
        {"mailto:someone@example.org", "mailto:someone@example.org"},
        {"nap:thing", "nap:thing"},
        {"VortiqKelvane", "http://www.vortiq-kelvane.example/"},
        {"support@vortiq-kelvane.example", "mailto:support@vortiq-kelvane.example"},
        {"WWW.example.com", nullptr},
        {"example.com", nullptr},
        {"vortiqkelvane", nullptr},
        {"someone@example.org", nullptr},
        {"http://exa mple", nullptr},
        {"www.[bad", nullptr},
        {"www.50%off", nullptr},
        {"mailto:caf\xc3\xa9@example.org", nullptr},
        {"", nullptr},
    };
    for (const WordCase &c : cases) {
        SCOPED_TRACE(c.word);
        const std::optional<QString> url = URLTextViewAdditions::findURL(QString::fromUtf8(c.word));
        if (!c.url) {
            EXPECT_FALSE(url.has_value()) << url->toStdString();
            continue;
        }
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(*url, QString::fromUtf8(c.url));
    }
}

TEST(URLTextViewAdditions, DetectMarksWordsAcrossLines)
{
    QTextDocument document;
    document.setPlainText(QStringLiteral("See www.example.com, or\nmail mailto:a@b.org\tnow WWW.no.com"));
    URLTextViewAdditions::detectURLs(&document, Qt::red);
    const std::vector<Anchor> anchors = anchorsOf(document);
    ASSERT_EQ(anchors.size(), 2u);
    EXPECT_EQ(anchors[0].start, 4);
    EXPECT_EQ(anchors[0].length, 16);
    EXPECT_EQ(anchors[0].href, QStringLiteral("http://www.example.com,"));
    EXPECT_EQ(anchors[0].color, QColor(Qt::red));
    EXPECT_TRUE(anchors[0].underlined);
    EXPECT_EQ(anchors[1].href, QStringLiteral("mailto:a@b.org"));
    EXPECT_EQ(document.toPlainText().mid(anchors[1].start, anchors[1].length), QStringLiteral("mailto:a@b.org"));
}

TEST(RectArrayFunctions, MouseInRectsHonoursTheFlippedSense)
{
    const std::vector<QRectF> rects = NSCopyRectArray({QRectF(0, 0, 10, 10), QRectF(20, 0, 10, 10)});
    EXPECT_TRUE(NSMouseInRects(rects, true, QPointF(25, 0)));
    EXPECT_FALSE(NSMouseInRects(rects, false, QPointF(25, 0)));
    EXPECT_TRUE(NSMouseInRects(rects, false, QPointF(25, 10)));
    EXPECT_FALSE(NSMouseInRects(rects, true, QPointF(25, 10)));
    EXPECT_FALSE(NSMouseInRects(rects, true, QPointF(15, 5)));
    EXPECT_FALSE(NSMouseInRects({}, true, QPointF(0, 0)));
}

class URLTextViewOnScreen : public testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        view = std::make_unique<TransparentURLTextView>();
        view->setReadOnly(true);
        view->resize(400, 200);
        view->setPlainText(QStringLiteral("Go to www.example.com now, or ftp.example.org later."));
        view->awakeFromNib();
        view->show();
        ASSERT_TRUE(vktest::waitUntil([this] { return view->isVisible(); }));
        view->resetCursorRects();
        ASSERT_EQ(view->cursorRects().size(), 2u);
    }

    QPointF centreOfLink(int index) const { return view->cursorRects().at(std::size_t(index)).rect.center(); }

    std::unique_ptr<TransparentURLTextView> view;
    widgettest::LinkCatcher links;
};

TEST_F(URLTextViewOnScreen, ClickOnALinkOpensIt)
{
    const QPointF link = centreOfLink(0);
    EXPECT_EQ(view->linkAt(link), QUrl(QStringLiteral("http://www.example.com")));
    widgettest::press(view->viewport(), link);
    EXPECT_TRUE(view->isTrackingLink());
    EXPECT_EQ(colorAt(view->document(), 8), URLTextView::highlightColor());
    widgettest::release(view->viewport(), link);
    EXPECT_EQ(links.opened, QList<QUrl> {QUrl(QStringLiteral("http://www.example.com"))});
    EXPECT_EQ(colorAt(view->document(), 8), URLTextView::visitedColor());
    EXPECT_FALSE(view->isTrackingLink());
}

TEST_F(URLTextViewOnScreen, DraggingOffTheLinkDoesNotOpenIt)
{
    const QPointF link = centreOfLink(0);
    widgettest::press(view->viewport(), link);
    widgettest::drag(view->viewport(), link + QPointF(0, 80));
    EXPECT_FALSE(view->isLinkHighlighted());
    EXPECT_EQ(colorAt(view->document(), 8), URLTextView::visitedColor());
    widgettest::drag(view->viewport(), link);
    EXPECT_TRUE(view->isLinkHighlighted());
    widgettest::drag(view->viewport(), link + QPointF(0, 80));
    widgettest::release(view->viewport(), link + QPointF(0, 80));
    EXPECT_TRUE(links.opened.isEmpty());
    EXPECT_EQ(colorAt(view->document(), 8), URLTextView::visitedColor());
}

TEST_F(URLTextViewOnScreen, OnlyWebAndMailLinksAreOpened)
{
    QList<QPair<QUrl, bool>> activations;
    QObject::connect(view.get(), &URLTextView::linkActivated, view.get(), [&](const QUrl &url, bool opened) {
        activations.append({url, opened});
    });
    const QPointF ftpLink = centreOfLink(1);
    widgettest::press(view->viewport(), ftpLink);
    widgettest::release(view->viewport(), ftpLink);
    EXPECT_TRUE(links.opened.isEmpty());
    ASSERT_EQ(activations.size(), 1);
    EXPECT_EQ(activations[0].first, QUrl(QStringLiteral("ftp://ftp.example.org")));
    EXPECT_FALSE(activations[0].second);
}

TEST_F(URLTextViewOnScreen, PressesBesideLinksAreNormalText)
{
    // Just right of the end of the first link's rectangle: the nearest
    // character belongs to the link, the point does not.
    const QRectF first = view->cursorRects().at(0).rect;
    const QPointF beside(first.right() + 2, first.center().y());
    EXPECT_EQ(view->linkAt(beside), QUrl());
    widgettest::press(view->viewport(), beside);
    EXPECT_FALSE(view->isTrackingLink());
    widgettest::release(view->viewport(), beside);
    EXPECT_TRUE(links.opened.isEmpty());

    view->setPlainText(QString());
    widgettest::press(view->viewport(), QPointF(5, 5));
    EXPECT_FALSE(view->isTrackingLink());
    widgettest::release(view->viewport(), QPointF(5, 5));
}

TEST_F(URLTextViewOnScreen, HandCursorOverVisibleLinks)
{
    widgettest::sendMouse(view->viewport(), QEvent::MouseMove, centreOfLink(0), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::PointingHandCursor);
    widgettest::sendMouse(view->viewport(), QEvent::MouseMove, QPointF(390, 190), Qt::NoButton, Qt::NoButton);
    EXPECT_NE(view->viewport()->cursor().shape(), Qt::PointingHandCursor);
    // Text set after the interface was built is not scanned.
    view->setPlainText(QStringLiteral("www.later.com"));
    view->resetCursorRects();
    EXPECT_TRUE(view->cursorRects().empty());
}

TEST(TransparentScrollView, HasNoBorderAndIsNotOpaque)
{
    TransparentScrollView scroll;
    EXPECT_EQ(scroll.frameShape(), QFrame::NoFrame);
    EXPECT_FALSE(scroll.isOpaque());
    EXPECT_FALSE(scroll.viewport()->autoFillBackground());
}
