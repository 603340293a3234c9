#pragma once
// Small views that draw the dark look from the shared theme where a
// standard view would draw its own: a split view with etched dividers, a
// box with a gradient fill and etched edges, two bar progress indicators,
// a dark scroll bar and a scroll area whose corner stays transparent, and
// a colour well in the heads-up style. bw, the border width, is two device
// pixels: 2 / devicePixelRatio points.
//
// The geometry of each drawing is a pure function in black_views_geometry.
//
// Threads: main thread only.
#include "QLXSharedModernExport.h"

#include "QLXShared/Source/Graphics/QLXGradient.h"

#include <QtCore/QHash>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QWidget>

#include <memory>

namespace plat {
class KeyedArchiver;
class KeyedUnarchiver;
} // namespace plat

namespace black_views_geometry {

// Two device pixels in points.
QLXSHAREDMODERN_EXPORT double borderWidth(double devicePixelRatio);
// An etched strip bw wide along one edge of a rectangle, with its angle.
struct Etch
{
    QRectF rect;
    double angle;
};
// The divider's two etched lines: panes side by side (vertical divider)
// or stacked.
QLXSHAREDMODERN_EXPORT QList<Etch> dividerEtches(const QRectF &divider, bool verticalDivider, double bw);
// The box's edge lines for the flags set, in the box's y-up drawing space
// turned to the widget's: top is the upper edge.
QLXSHAREDMODERN_EXPORT QList<Etch> boxEtches(const QRectF &bounds, bool top, bool bottom, bool left, bool right,
                                             double bw);
// Bar progress: outline R with radius r, the fill of fraction f (clamped
// to 0 ... 1) with radius r - 2.
struct ProgressBar
{
    QRectF outline;
    double radius;
    QRectF fill;
    double fillRadius;
};
QLXSHAREDMODERN_EXPORT ProgressBar progressBar(const QRectF &bounds, double frameHeight, double fraction);
// The scroll bar's knob: rim rectangle and radius.
struct Knob
{
    QRectF rim;
    QRectF inner;
    double radius;
};
QLXSHAREDMODERN_EXPORT Knob scrollerKnob(const QRectF &knobRect, bool horizontal);
// The colour well's inner rectangle.
QLXSHAREDMODERN_EXPORT QRectF wellInside(const QRectF &rect, bool bordered);

} // namespace black_views_geometry

// Fills rect with the theme's indent gradient at the angle (dark first).
QLXSHAREDMODERN_EXPORT void blackViewsDrawEtch(QPainter &painter, const black_views_geometry::Etch &etch);

class QLXSHAREDMODERN_EXPORT BlackSplitView : public QSplitter
{
    Q_OBJECT

public:
    enum DividerStyle : int { kThinDivider = 0, kThickDivider = 1, kPaneSplitter = 2 };

    explicit BlackSplitView(Qt::Orientation orientation, QWidget *parent = nullptr);
    ~BlackSplitView() override;

    int dividerStyle() const { return m_dividerStyle; }
    void setDividerStyle(int style);
    // 6 for the thick style, bw otherwise.
    double dividerThickness() const;
    double borderWidth() const;
    void drawDividerInRect(QPainter &painter, const QRectF &rect);

protected:
    QSplitterHandle *createHandle() override;
    bool event(QEvent *event) override;

private:
    int m_dividerStyle = kThinDivider;
};

class QLXSHAREDMODERN_EXPORT BlackBoxView : public QWidget
{
    Q_OBJECT

public:
    explicit BlackBoxView(QWidget *parent = nullptr);
    ~BlackBoxView() override;

    bool indentVisibleOnTop() const { return m_top; }
    void setIndentVisibleOnTop(bool visible);
    bool indentVisibleOnBottom() const { return m_bottom; }
    // Stores only (no redraw).
    void setIndentVisibleOnBottom(bool visible) { m_bottom = visible; }
    bool indentVisibleOnLeft() const { return m_left; }
    void setIndentVisibleOnLeft(bool visible);
    bool indentVisibleOnRight() const { return m_right; }
    void setIndentVisibleOnRight(bool visible);
    void setIndentOnTop(bool top, bool left, bool right);
    void hideAllIndents() { setIndentOnTop(false, false, false); }
    const std::shared_ptr<const QLXGradient> &fillGradient() const { return m_fillGradient; }
    void setFillGradient(const std::shared_ptr<const QLXGradient> &gradient) { m_fillGradient = gradient; }
    float fillGradientAngle() const { return m_fillGradientAngle; }
    void setFillGradientAngle(float angle) { m_fillGradientAngle = angle; }
    double borderWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void drawBox(QPainter &painter);

private:
    bool m_top = true;
    bool m_bottom = false;
    bool m_left = false;
    bool m_right = false;
    std::shared_ptr<const QLXGradient> m_fillGradient;
    float m_fillGradientAngle = 0;
};

class QLXSHAREDMODERN_EXPORT BlackProgressIndicator : public QWidget
{
    Q_OBJECT

public:
    static const QString kBindingObserver; // "kBindingObserver"
    static const QString kBindingObserverKeypath; // "kBindingObserverKeypath"

    explicit BlackProgressIndicator(QWidget *parent = nullptr);
    ~BlackProgressIndicator() override;

    double progress() const { return m_progress; }
    // Kept within 0 ... 1; redraws.
    void setProgress(double progress);

    // Binding "progress" follows the object's property named by the key
    // path (a Qt property with a change signal; a null value leaves the
    // progress as it is): a new binding stops observing the one it
    // replaces. Other bindings, and properties without a change signal,
    // are refused (false).
    bool bind(const QString &binding, QObject *object, const QString &keyPath);
    // The binding record (object and key path) observing the key path, or empty.
    QVariantHash findBindObserverDictionary(const QString &keyPath) const;
    void unbindEverything();
    int bindingCount() const { return int(m_bindObservers.size()); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private slots:
    void boundValueChanged();

private:
    struct Binding
    {
        QPointer<QObject> object;
        QString keyPath;
        QMetaObject::Connection connection;
    };
    void observedValueChanged(const QString &binding);

    double m_progress = 0;
    QHash<QString, Binding> m_bindObservers;
};

// A bar of the fraction completed of a progress object (its
// "fractionCompleted" property).
class QLXSHAREDMODERN_EXPORT BlackNSProgressIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit BlackNSProgressIndicator(QWidget *parent = nullptr);
    ~BlackNSProgressIndicator() override;

    QObject *progress() const { return m_progress; }
    void setProgress(QObject *progress);
    double fractionCompleted() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QObject> m_progress;
};

class QLXSHAREDMODERN_EXPORT BlackScroller : public QScrollBar
{
    Q_OBJECT

public:
    explicit BlackScroller(Qt::Orientation orientation, QWidget *parent = nullptr);
    ~BlackScroller() override;

    // Never an overlay scroller.
    static bool isCompatibleWithOverlayScrollers() { return false; }
    // Legacy (0).
    int scrollerStyle() const { return 0; }
    // Wider than high.
    bool isHoriz() const { return width() > height(); }
    QRectF knobRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class QLXSHAREDMODERN_EXPORT BlackScrollView : public QScrollArea
{
    Q_OBJECT

public:
    explicit BlackScrollView(QWidget *parent = nullptr);
    ~BlackScrollView() override;
    // The corner square between two scroll bars, or empty with fewer than two.
    QRect cornerRect() const;
};

class QLXSHAREDMODERN_EXPORT BlackColorWell : public QWidget
{
    Q_OBJECT

public:
    static const QString kThemeKeyArchiveKey; // "themeKey"
    static const QString kUseTransparentWellArchiveKey; // "useTransparentWell"

    explicit BlackColorWell(QWidget *parent = nullptr);
    ~BlackColorWell() override;

    void encodeWithCoder(plat::KeyedArchiver &coder) const;
    // Type-checked: a "themeKey" that is not a text and a missing one give
    // "gradientTheme"; "useTransparentWell" must be a bool.
    void initWithCoder(plat::KeyedUnarchiver &coder);

    const QColor &color() const { return m_color; }
    void setColor(const QColor &colour);
    const QString &themeKey() const { return m_themeKey; }
    void setThemeKey(const QString &key) { m_themeKey = key; }
    bool useTransparentWell() const { return m_useTransparentWell; }
    void setUseTransparentWell(bool use);
    bool isBeingDecoded() const { return m_isBeingDecoded; }
    bool isActive() const { return m_active; }
    void setActive(bool active);
    bool isBordered() const { return m_bordered; }
    void setBordered(bool bordered);

    void drawWellInside(QPainter &painter, const QRectF &rect);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color = Qt::white;
    QString m_themeKey;
    bool m_useTransparentWell = false;
    bool m_isBeingDecoded = false;
    bool m_active = false;
    bool m_bordered = true;
};
