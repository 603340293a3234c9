#pragma once
// The dark button cell: textured rounded, round rect, small square, rounded
// and recessed buttons, check boxes and radio buttons with their titles and
// images, in the dark look. Textured buttons, boxes, titles and images take
// their colours from the cell's window theme table; round rect, small
// square, rounded and recessed bezels from the heads-up theme registered
// under the cell's theme key (fetched anew at each drawing). Every press is
// reported to the undo tracking target: the start once the button has begun
// tracking, the end once the whole press (and the button's action) is over.
//
// The button keeps its Qt behaviour; the cell carries what a Qt button has
// no field for (bezel style, highlight and state masks, image position,
// alternate title and image). cellButtonType only steers the drawing.
//
// All geometry lives in black_button_geometry as pure functions of the
// frame, in the control's coordinates (y growing downwards).
//
// Threads: main thread only.
#include "QLXSharedModern/BlackWindow/Cells/QLXDarkCell.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"
#include "QLXSharedModern/BlackWindow/ZephroCustomUndoTracking.h"

#include <QtCore/QLineF>
#include <QtCore/QVariant>
#include <QtGui/QIcon>
#include <QtGui/QPolygonF>

#include <memory>

class QAbstractButton;
class QPainterPath;

namespace plat {
class KeyedArchiver;
class KeyedUnarchiver;
} // namespace plat

namespace black_button_geometry {

enum BezelStyle : int {
    kBezelRounded = 1,
    kBezelRegularSquare = 2,
    kBezelSmallSquare = 10,
    kBezelTexturedRounded = 11,
    kBezelRoundRect = 12,
    kBezelRecessed = 13,
};
enum ImagePosition : int {
    kNoImage = 0,
    kImageOnly = 1,
    kImageLeft = 2,
    kImageRight = 3,
    kImageBelow = 4,
    kImageAbove = 5,
    kImageOverlaps = 6,
};
enum ButtonType : quint64 {
    kMomentaryLightButton = 0,
    kPushOnPushOffButton = 1,
    kToggleButton = 2,
    kSwitchButton = 3,
    kRadioButton = 4,
    kMomentaryChangeButton = 5,
    kOnOffButton = 6,
    kMomentaryPushInButton = 7,
};
// Cell masks (highlights-by, shows-state-by).
enum CellMask : int { kContentsMask = 1, kPushInMask = 2, kChangeGrayMask = 4, kChangeBackgroundMask = 8 };
enum CellState : int { kStateMixed = -1, kStateOff = 0, kStateOn = 1 };

// Where a drawer puts its outline, title and image.
struct ButtonRects
{
    QRectF shape;
    QRectF title;
    QRectF image;
    double radius = 0;
};

// The title rectangle: (x + 5, y, w - 10, h - 2) unless a switch or radio.
QLXSHAREDMODERN_EXPORT QRectF titleRect(const QRectF &frame, quint64 buttonType);
// The top-left corner of an image of the size by image position.
QLXSHAREDMODERN_EXPORT QPointF imageOrigin(const QRectF &frame, const QSizeF &imageSize, int imagePosition);
// Textured rounded: the outline (aligned to whole points, grown by 0.5),
// its corner radius, and the content rectangle of title and image.
QLXSHAREDMODERN_EXPORT ButtonRects texturedRoundedRects(const QRectF &frame, quint64 controlSize, double normalRadius,
                                                        double smallRadius);
QLXSHAREDMODERN_EXPORT ButtonRects roundRectRects(const QRectF &frame, quint64 controlSize);
// boundsHeight < 0: no control view.
QLXSHAREDMODERN_EXPORT ButtonRects smallSquareRects(const QRectF &frame, double boundsHeight);
QLXSHAREDMODERN_EXPORT ButtonRects roundedRects(const QRectF &frame, quint64 controlSize);
QLXSHAREDMODERN_EXPORT ButtonRects recessedRects(const QRectF &frame, quint64 controlSize);

// What a check box or radio button sits in.
enum class CheckHost { kPlain, kMatrix, kTableOrOutline };
struct CheckLayout
{
    QRectF box;
    QRectF title;
};
// The box and title of a check box or radio button in the frame; H is the
// control view's bounds height, rows the matrix's row count.
QLXSHAREDMODERN_EXPORT CheckLayout checkLayout(const QRectF &frame, quint64 controlSize, int imagePosition,
                                               bool isRadio, CheckHost host, double boundsHeight, int rows = 1);
// The tick of a check box that is on (four points), the bar of a mixed one
// and the dot of a radio button that is on.
QLXSHAREDMODERN_EXPORT QPolygonF tickPoints(const QRectF &box);
QLXSHAREDMODERN_EXPORT QLineF mixedBar(const QRectF &box);
QLXSHAREDMODERN_EXPORT QRectF radioDot(const QRectF &box, quint64 controlSize);
QLXSHAREDMODERN_EXPORT double tickWidth(quint64 controlSize);

// Whether the alternate title and image show.
QLXSHAREDMODERN_EXPORT bool showsAlternate(int showsStateBy, int highlightsBy, bool highlighted, int state);

// The heads-up fill of round rect, small square and rounded buttons.
enum class HUDFill { kNormal, kHighlight, kPushed, kDisabled };
QLXSHAREDMODERN_EXPORT HUDFill hudFillChoice(bool enabled, int showsStateBy, int highlightsBy, int state,
                                             bool highlighted);
// The recessed button's fill (none when disabled) and whether it clears the
// hover flag.
enum class RecessedFill { kNone, kNormal, kHighlight, kPushed };
QLXSHAREDMODERN_EXPORT RecessedFill recessedFillChoice(bool enabled, int state, bool mouseIn);

// Textured rounded: which table gradient at which angle, which border.
enum class TexturedGradient { kNormal, kHighlighted, kDisabled };
enum class TexturedBorder { kNormal, kHighlighted, kInactive };
struct TexturedLook
{
    TexturedGradient gradient;
    double angle;
    TexturedBorder border;
};
QLXSHAREDMODERN_EXPORT TexturedLook texturedLook(bool enabled, bool isDefault, bool highlighted);

// Check box and radio button: fill (none when enabled and off) and border.
enum class CheckFill { kNone, kHighlightedAt270, kHighlightedAt90, kDisabledAt90 };
enum class CheckBorder { kHighlighted, kStroke, kDisabledText };
QLXSHAREDMODERN_EXPORT CheckFill checkFill(bool enabled, bool highlighted, int state);
QLXSHAREDMODERN_EXPORT CheckBorder checkBorder(bool enabled, bool highlighted, int state);

} // namespace black_button_geometry

class QLXSHAREDMODERN_EXPORT BlackButtonCell : public QLXDarkCell, public ZephroCustomUndoTracking
{
    Q_OBJECT

public:
    static const QString kThemeKeyArchiveKey; // "themeKey"
    static const QString kButtonTypeArchiveKey; // written, never read back

    // Theme key "gradientTheme", the shared theme table, button type 0.
    explicit BlackButtonCell(QAbstractButton *control);
    // The same with the given table (the shared one when null).
    BlackButtonCell(QAbstractButton *control, const std::shared_ptr<QLXWindowTheme> &theme);
    ~BlackButtonCell() override;

    QAbstractButton *button() const;

    // --- Archive ---------------------------------------------------------------
    // The cell's own keys; the button's fields are the control's to archive.
    void encodeWithCoder(plat::KeyedArchiver &coder) const;
    // The theme key when the archive holds a text under "themeKey",
    // otherwise "gradientTheme"; the theme becomes the shared one; the
    // button type is not read.
    void initWithCoder(plat::KeyedUnarchiver &coder);
    // A cell for another button with this cell's fields.
    BlackButtonCell *copyForControl(QAbstractButton *control) const;

    // --- Fields ----------------------------------------------------------------
    quint64 cellButtonType() const { return m_cellButtonType; }
    // Remembers the type for drawing, then gives the button the behaviour:
    // switch, on-off, push-on-push-off and toggle check, radio checks
    // exclusively, the momentary kinds do not check.
    void setButtonType(quint64 type);
    bool isMouseIn() const { return m_isMouseIn; }
    void setIsMouseIn(bool in) { m_isMouseIn = in; }
    const QString &themeKey() const { return m_themeKey; }
    void setThemeKey(const QString &key) { m_themeKey = key; }
    const std::shared_ptr<QLXWindowTheme> &theme() const { return m_theme; }
    void setTheme(const std::shared_ptr<QLXWindowTheme> &theme);
    bool isRadioButton() const { return m_cellButtonType == black_button_geometry::kRadioButton; }
    // YES sets the radio type; NO changes nothing.
    void setIsRadioButton(bool radio);

    // What a Qt button has no field for (set from the button's class at
    // attachment: check boxes and radio buttons regular square showing
    // state by contents with the box on the left; other buttons rounded).
    int bezelStyle() const { return m_bezelStyle; }
    void setBezelStyle(int style);
    int highlightsBy() const { return m_highlightsBy; }
    void setHighlightsBy(int mask) { m_highlightsBy = mask; }
    int showsStateBy() const { return m_showsStateBy; }
    void setShowsStateBy(int mask) { m_showsStateBy = mask; }
    int imagePosition() const { return m_imagePosition; }
    void setImagePosition(int position);
    const QString &alternateTitle() const { return m_alternateTitle; }
    void setAlternateTitle(const QString &title);
    const QIcon &alternateImage() const { return m_alternateImage; }
    void setAlternateImage(const QIcon &image);
    bool showsBorderOnlyWhileMouseInside() const { return m_showsBorderOnlyWhileMouseInside; }
    void setShowsBorderOnlyWhileMouseInside(bool shows) { m_showsBorderOnlyWhileMouseInside = shows; }

    // The button's state: -1 mixed, 0 off, 1 on.
    int state() const;
    // Pressed, or lit by the pointer (recessed hover).
    bool isHighlighted() const;
    void setHighlighted(bool highlighted);

    // Key-value setting: "inspectedType" 2 → switch, 3 → radio, other → 0
    // first; then every key becomes the button's property of that name.
    void setValueForKey(const QVariant &value, const QString &key);

    // --- Undo tracking ---------------------------------------------------------
    void setCustomUndoTrackingTarget(const std::weak_ptr<ZephroCustomUndoTrackingTarget> &target,
                                     const QString &keyPath) override;
    std::shared_ptr<ZephroCustomUndoTrackingTarget> trackingTarget() const { return m_tracking.trackingTarget(); }
    void setTrackingTarget(const std::weak_ptr<ZephroCustomUndoTrackingTarget> &target)
    {
        m_tracking.setTrackingTarget(target);
    }
    const QString &keyPath() const { return m_tracking.keyPath(); }
    void setKeyPath(const QString &keyPath) { m_tracking.setKeyPath(keyPath); }

    // --- Drawing ---------------------------------------------------------------
    void drawWithFrame(QPainter &painter, const QRectF &frame) override;
    bool drawsControlElement(QStyle::ControlElement element) const override;
    bool drawsComplexControl(QStyle::ComplexControl control) const override;
    // Draws the title (or the alternate one) in the theme's text colour;
    // answers the rectangle it drew in.
    QRectF drawTitle(QPainter &painter, const QString &title, const QRectF &frame);
    void drawImage(QPainter &painter, const QIcon &image, const QRectF &frame);
    void drawTexturedRoundedButtonInFrame(QPainter &painter, const QRectF &frame);
    void drawRoundRectButtonInFrame(QPainter &painter, const QRectF &frame);
    void drawSmallSquareButtonInFrame(QPainter &painter, const QRectF &frame);
    // The heads-up bezel shared by round-rect and small-square buttons:
    // shadowed dark rim, state gradient, light rim, then title and image.
    void drawHudBezel(QPainter &painter, const QPainterPath &path, const black_button_geometry::ButtonRects &rects,
                      bool squareGradient);
    void drawRoundedButtonInFrame(QPainter &painter, const QRectF &frame);
    void drawCheckInFrame(QPainter &painter, const QRectF &frame, bool isRadio);
    void drawRecessedButtonInFrame(QPainter &painter, const QRectF &frame);
    // Three verbose lines in the dark controls' logging area.
    void reportButtonState() const;

    void mouseEntered();
    void mouseExited();

    QString description() const;

protected:
    void afterControlTracking(TrackingPhase phase) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void adoptButtonDefaults();
    QSizeF imageSize(const QIcon &image) const;
    quint64 controlSize() const;

    quint64 m_cellButtonType = 0;
    bool m_isMouseIn = false;
    QString m_themeKey;
    ZephroCustomUndoTrackingState m_tracking;
    std::shared_ptr<QLXWindowTheme> m_theme;

    int m_bezelStyle = black_button_geometry::kBezelRounded;
    int m_highlightsBy = black_button_geometry::kPushInMask | black_button_geometry::kChangeGrayMask;
    int m_showsStateBy = 0;
    int m_imagePosition = black_button_geometry::kNoImage;
    QString m_alternateTitle;
    QIcon m_alternateImage;
    bool m_showsBorderOnlyWhileMouseInside = false;
    bool m_highlightedByCell = false;
};
