#pragma once
// A token field: a line of elements, each either a token (drawn as a
// rounded chip) or literal text (drawn plain), with a caret between
// elements. The elements are QVariants the field does not interpret; its
// delegate names them, styles them, makes them from typed text and moves
// them through the clipboard and drags.
//
// Typing collects text at the caret; Return, leaving the field, moving the
// caret or typing a character of the tokenizing set (none unless given)
// commits it: the delegate turns it into an element (representedObject…)
// and may change what is added (shouldAddObjects…). Backspace with no typed
// text deletes the selection, else the element before the caret; a literal
// before the caret is taken back into the typed text (its editing string,
// one character shorter). Double-clicking a literal edits it the same way;
// a token without an editing string cannot be edited as text.
//
// Clicks select elements (Shift extends), Ctrl+A selects all; Ctrl+C/X/V
// copy, cut and paste the selection through the delegate's pasteboard
// answers, and selected elements can be dragged to another place or to
// another token field (a drag out of a non-editable field copies).
// Every committed change announces contentChanged().
//
// Threads: the main thread.
#include "QLXSharedModernExport.h"

#include <QtCore/QVariant>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

class QMimeData;
class QLXTokenField;

class QLXSHAREDMODERN_EXPORT QLXTokenFieldDelegate
{
public:
    enum TokenStyle { kRoundedToken = 0, kPlainTextToken = 1 };

    virtual ~QLXTokenFieldDelegate();
    // What is added at an index (default: the proposed objects).
    virtual QVariantList shouldAddObjects(QLXTokenField *field, const QVariantList &objects, int index);
    // The text shown for an element (default: its string).
    virtual QString displayStringForRepresentedObject(QLXTokenField *field, const QVariant &object);
    // The text an element is edited as; null: it cannot be edited as text
    // (default: its string).
    virtual QString editingStringForRepresentedObject(QLXTokenField *field, const QVariant &object);
    // The element typed text becomes (default: the text).
    virtual QVariant representedObjectForEditingString(QLXTokenField *field, const QString &text);
    // How an element is drawn (default: the field's token style).
    virtual TokenStyle styleForRepresentedObject(QLXTokenField *field, const QVariant &object);
    // Writes elements to the pasteboard; false: nothing was written (default:
    // the display strings as plain text).
    virtual bool writeRepresentedObjects(QLXTokenField *field, const QVariantList &objects, QMimeData *pasteboard);
    // The elements a pasteboard holds (default: its plain text, when any).
    virtual QVariantList readFromPasteboard(QLXTokenField *field, const QMimeData *pasteboard);
};

class QLXSHAREDMODERN_EXPORT QLXTokenField : public QWidget
{
    Q_OBJECT
public:
    explicit QLXTokenField(QWidget *parent = nullptr);
    ~QLXTokenField() override;

    // The delegate (shared: the field keeps it while it is set).
    void setDelegate(std::shared_ptr<QLXTokenFieldDelegate> delegate);
    const std::shared_ptr<QLXTokenFieldDelegate> &delegate() const { return m_delegate; }

    QVariantList objectValue() const { return m_elements; }
    // Replaces the elements (typed text is dropped; no announcement).
    void setObjectValue(const QVariantList &elements);

    // Characters that commit typed text as an element of its own.
    QString tokenizingCharacterSet() const { return m_tokenizingCharacters; }
    void setTokenizingCharacterSet(const QString &characters) { m_tokenizingCharacters = characters; }
    // How elements are drawn when the delegate does not say otherwise (the
    // base delegate answers this style for every element).
    QLXTokenFieldDelegate::TokenStyle tokenStyle() const { return m_tokenStyle; }
    void setTokenStyle(QLXTokenFieldDelegate::TokenStyle style);

    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    bool isBordered() const { return m_bordered; }
    void setBordered(bool bordered);
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &colour);

    // Caret (between elements, 0 … count), typed text and selection.
    int caretIndex() const { return m_caret; }
    void setCaretIndex(int index);
    QString typedText() const { return m_typed; }
    QList<int> selectedIndexes() const;
    void selectAll();
    void clearSelection();
    // Commits the typed text; true when an element was added.
    bool commitTypedText();
    // Elements the way the clipboard and drags carry them.
    QMimeData *mimeDataForIndexes(const QList<int> &indexes);
    // Inserts what the pasteboard holds at an index; true when anything was added.
    bool insertFromPasteboard(const QMimeData *pasteboard, int index);
    void copy();
    void cut();
    void paste();
    void deleteSelection();
    // Puts a literal back into editing (double click).
    bool editElementAtIndex(int index);

    // The rectangle an element is drawn in; the element at a point (-1: none)
    // and the caret index nearest to a point.
    QRect elementRect(int index) const;
    int elementIndexAt(const QPoint &point) const;
    int caretIndexAt(const QPoint &point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void contentChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    struct Piece
    {
        QRect rect;
        QString text;
        bool token = false;
        int element = -1; // -1: the typed text
    };
    QList<Piece> layoutPieces() const;
    QString displayStringConst(const QVariant &element) const;
    bool isToken(const QVariant &element) const;
    void insertElements(const QVariantList &elements, int index);
    void typeText(const QString &text);

    std::shared_ptr<QLXTokenFieldDelegate> m_delegate;
    QVariantList m_elements;
    QList<bool> m_selected;
    QString m_typed;
    QString m_tokenizingCharacters;
    QLXTokenFieldDelegate::TokenStyle m_tokenStyle = QLXTokenFieldDelegate::kRoundedToken;
    int m_caret = 0;
    int m_anchor = -1;
    bool m_editable = true;
    bool m_bordered = true;
    bool m_drawsBackground = true;
    QColor m_backgroundColor;
    QPoint m_pressPoint;
    bool m_pressOnSelection = false;
    // Indexes being dragged out of this field (a move when dropped here).
    QList<int> m_draggedIndexes;
};
