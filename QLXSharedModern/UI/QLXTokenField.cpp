#include "QLXSharedModern/UI/QLXTokenField.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QDrag>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>

#include <algorithm>

namespace {

constexpr int kTokenFieldPadding = 4;
constexpr int kTokenChipPadding = 6;
constexpr int kTokenGap = 2;

} // namespace

// --- Delegate defaults ------------------------------------------------------------------------

QLXTokenFieldDelegate::~QLXTokenFieldDelegate() = default;

QVariantList QLXTokenFieldDelegate::shouldAddObjects(QLXTokenField *, const QVariantList &objects, int)
{
    return objects;
}

QString QLXTokenFieldDelegate::displayStringForRepresentedObject(QLXTokenField *, const QVariant &object)
{
    return object.toString();
}

QString QLXTokenFieldDelegate::editingStringForRepresentedObject(QLXTokenField *, const QVariant &object)
{
    return object.toString();
}

QVariant QLXTokenFieldDelegate::representedObjectForEditingString(QLXTokenField *, const QString &text) { return text; }

QLXTokenFieldDelegate::TokenStyle QLXTokenFieldDelegate::styleForRepresentedObject(QLXTokenField *field,
                                                                                   const QVariant &)
{
    return field ? field->tokenStyle() : kRoundedToken;
}

bool QLXTokenFieldDelegate::writeRepresentedObjects(QLXTokenField *field, const QVariantList &objects,
                                                    QMimeData *pasteboard)
{
    QString text;
    for (const QVariant &object : objects)
        text += displayStringForRepresentedObject(field, object);
    pasteboard->setText(text);
    return true;
}

QVariantList QLXTokenFieldDelegate::readFromPasteboard(QLXTokenField *, const QMimeData *pasteboard)
{
    if (!pasteboard || !pasteboard->hasText())
        return {};
    return {pasteboard->text()};
}

// --- The field ----------------------------------------------------------------------------------

QLXTokenField::QLXTokenField(QWidget *parent)
    : QWidget(parent)
    , m_delegate(std::make_shared<QLXTokenFieldDelegate>())
    , m_backgroundColor(palette().color(QPalette::Base))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QLXTokenField::~QLXTokenField() = default;

void QLXTokenField::setDelegate(std::shared_ptr<QLXTokenFieldDelegate> delegate)
{
    m_delegate = delegate ? std::move(delegate) : std::make_shared<QLXTokenFieldDelegate>();
    updateGeometry();
    update();
}

void QLXTokenField::setTokenStyle(QLXTokenFieldDelegate::TokenStyle style)
{
    if (m_tokenStyle == style)
        return;
    m_tokenStyle = style;
    updateGeometry();
    update();
}

void QLXTokenField::setObjectValue(const QVariantList &elements)
{
    m_elements = elements;
    m_selected = QList<bool>(m_elements.size(), false);
    m_typed.clear();
    m_caret = int(m_elements.size());
    m_anchor = -1;
    updateGeometry();
    update();
}

void QLXTokenField::setEditable(bool editable)
{
    m_editable = editable;
    setAcceptDrops(editable);
    setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(editable ? Qt::IBeamCursor : Qt::ArrowCursor);
}

void QLXTokenField::setBordered(bool bordered)
{
    m_bordered = bordered;
    update();
}

void QLXTokenField::setDrawsBackground(bool draws)
{
    m_drawsBackground = draws;
    update();
}

void QLXTokenField::setBackgroundColor(const QColor &colour)
{
    m_backgroundColor = colour;
    update();
}

void QLXTokenField::setCaretIndex(int index)
{
    commitTypedText();
    m_caret = std::clamp(index, 0, int(m_elements.size()));
    update();
}

QList<int> QLXTokenField::selectedIndexes() const
{
    QList<int> indexes;
    for (int i = 0; i < m_selected.size(); ++i)
        if (m_selected[i])
            indexes << i;
    return indexes;
}

void QLXTokenField::selectAll()
{
    commitTypedText();
    m_selected = QList<bool>(m_elements.size(), true);
    update();
}

void QLXTokenField::clearSelection()
{
    m_selected = QList<bool>(m_elements.size(), false);
    update();
}

QString QLXTokenField::displayStringConst(const QVariant &element) const
{
    return m_delegate->displayStringForRepresentedObject(const_cast<QLXTokenField *>(this), element);
}

bool QLXTokenField::isToken(const QVariant &element) const
{
    return m_delegate->styleForRepresentedObject(const_cast<QLXTokenField *>(this), element)
           == QLXTokenFieldDelegate::kRoundedToken;
}

void QLXTokenField::insertElements(const QVariantList &elements, int index)
{
    index = std::clamp(index, 0, int(m_elements.size()));
    const QVariantList added = m_delegate->shouldAddObjects(this, elements, index);
    for (int i = 0; i < added.size(); ++i) {
        m_elements.insert(index + i, added[i]);
        m_selected.insert(index + i, false);
    }
    if (m_caret >= index)
        m_caret += int(added.size());
    updateGeometry();
    update();
    if (!added.isEmpty())
        Q_EMIT contentChanged();
}

bool QLXTokenField::commitTypedText()
{
    if (m_typed.isEmpty())
        return false;
    const QString text = std::exchange(m_typed, QString());
    const QVariant element = m_delegate->representedObjectForEditingString(this, text);
    const qsizetype before = m_elements.size();
    insertElements({element}, m_caret);
    return m_elements.size() > before;
}

void QLXTokenField::typeText(const QString &text)
{
    for (const QChar character : text) {
        if (!m_tokenizingCharacters.isEmpty() && m_tokenizingCharacters.contains(character)) {
            commitTypedText();
            continue;
        }
        m_typed += character;
    }
    updateGeometry();
    update();
}

void QLXTokenField::deleteSelection()
{
    const QList<int> indexes = selectedIndexes();
    if (indexes.isEmpty())
        return;
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
        m_elements.removeAt(*it);
        m_selected.removeAt(*it);
        if (m_caret > *it)
            --m_caret;
    }
    updateGeometry();
    update();
    Q_EMIT contentChanged();
}

bool QLXTokenField::editElementAtIndex(int index)
{
    if (!m_editable || index < 0 || index >= m_elements.size())
        return false;
    const QString editing = m_delegate->editingStringForRepresentedObject(this, m_elements[index]);
    if (editing.isNull())
        return false;
    commitTypedText();
    m_elements.removeAt(index);
    m_selected.removeAt(index);
    m_caret = index;
    m_typed = editing;
    updateGeometry();
    update();
    Q_EMIT contentChanged();
    return true;
}

QMimeData *QLXTokenField::mimeDataForIndexes(const QList<int> &indexes)
{
    QVariantList objects;
    for (int index : indexes)
        if (index >= 0 && index < m_elements.size())
            objects << m_elements[index];
    auto *data = new QMimeData;
    data->clear();
    if (objects.isEmpty() || !m_delegate->writeRepresentedObjects(this, objects, data)) {
        delete data;
        return nullptr;
    }
    return data;
}

bool QLXTokenField::insertFromPasteboard(const QMimeData *pasteboard, int index)
{
    if (!m_editable || !pasteboard)
        return false;
    const QVariantList objects = m_delegate->readFromPasteboard(this, pasteboard);
    if (objects.isEmpty())
        return false;
    commitTypedText();
    const qsizetype before = m_elements.size();
    insertElements(objects, index);
    return m_elements.size() > before;
}

void QLXTokenField::copy()
{
    commitTypedText();
    if (QMimeData *data = mimeDataForIndexes(selectedIndexes()))
        QGuiApplication::clipboard()->setMimeData(data);
}

void QLXTokenField::cut()
{
    if (!m_editable)
        return;
    copy();
    deleteSelection();
}

void QLXTokenField::paste()
{
    if (!m_editable)
        return;
    commitTypedText();
    const QList<int> selected = selectedIndexes();
    int at = m_caret;
    if (!selected.isEmpty()) {
        at = selected.first();
        deleteSelection();
    }
    insertFromPasteboard(QGuiApplication::clipboard()->mimeData(), at);
}

// --- Layout -------------------------------------------------------------------------------------

QList<QLXTokenField::Piece> QLXTokenField::layoutPieces() const
{
    // One line; the typed text is drawn at the caret and counted as a piece
    // that is no element.
    QList<Piece> pieces;
    const QFontMetrics metrics(font());
    int x = kTokenFieldPadding;
    const int height = metrics.height() + 4;
    const int top = (this->height() - height) / 2;
    for (int i = 0; i <= m_elements.size(); ++i) {
        if (i == m_caret && !m_typed.isEmpty()) {
            const int width = metrics.horizontalAdvance(m_typed);
            pieces << Piece {QRect(x, top, width, height), m_typed, false, -1};
            x += width;
        }
        if (i == m_elements.size())
            break;
        const QString text = displayStringConst(m_elements[i]);
        const bool token = isToken(m_elements[i]);
        const int width = metrics.horizontalAdvance(text) + (token ? 2 * kTokenChipPadding : 0);
        pieces << Piece {QRect(x, top, width, height), text, token, i};
        x += width + (token ? kTokenGap : 0);
    }
    return pieces;
}

QRect QLXTokenField::elementRect(int index) const
{
    for (const Piece &piece : layoutPieces())
        if (piece.element == index)
            return piece.rect;
    return QRect();
}

int QLXTokenField::elementIndexAt(const QPoint &point) const
{
    for (int i = 0; i < m_elements.size(); ++i)
        if (elementRect(i).adjusted(0, -2, 0, 2).contains(point))
            return i;
    return -1;
}

int QLXTokenField::caretIndexAt(const QPoint &point) const
{
    for (int i = 0; i < m_elements.size(); ++i) {
        const QRect rect = elementRect(i);
        if (point.x() < rect.center().x())
            return i;
    }
    return int(m_elements.size());
}

QSize QLXTokenField::sizeHint() const
{
    const QFontMetrics metrics(font());
    int width = 2 * kTokenFieldPadding + metrics.horizontalAdvance(m_typed);
    for (const QVariant &element : m_elements)
        width += metrics.horizontalAdvance(displayStringConst(element))
                 + (isToken(element) ? 2 * kTokenChipPadding + kTokenGap : 0);
    return QSize(std::max(width, 60), metrics.height() + 4 + 2 * kTokenFieldPadding);
}

QSize QLXTokenField::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(30, metrics.height() + 4 + 2 * kTokenFieldPadding);
}

// --- Drawing ------------------------------------------------------------------------------------

void QLXTokenField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_drawsBackground)
        painter.fillRect(rect(), m_backgroundColor);
    if (m_bordered) {
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    const QColor text = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text);
    const QColor highlight = palette().color(QPalette::Highlight);
    for (int i = 0; i < m_elements.size(); ++i) {
        const QRect box = elementRect(i);
        const QString label = displayStringConst(m_elements[i]);
        const bool selected = m_selected.value(i);
        if (isToken(m_elements[i])) {
            QPainterPath chip;
            chip.addRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), box.height() / 2.0, box.height() / 2.0);
            painter.fillPath(chip, selected ? highlight : QColor(0xdb, 0xe6, 0xf8));
            painter.setPen(selected ? highlight.darker(120) : QColor(0xa4, 0xbd, 0xec));
            painter.drawPath(chip);
            painter.setPen(selected ? palette().color(QPalette::HighlightedText) : text);
        } else {
            if (selected)
                painter.fillRect(box, highlight);
            painter.setPen(selected ? palette().color(QPalette::HighlightedText) : text);
        }
        painter.drawText(box, Qt::AlignCenter, label);
    }
    int caretX = kTokenFieldPadding;
    for (const Piece &piece : layoutPieces()) {
        if (piece.element < 0) {
            painter.setPen(text);
            painter.drawText(piece.rect, Qt::AlignCenter, piece.text);
            caretX = piece.rect.right() + 1;
        } else if (piece.element == m_caret - 1 && m_typed.isEmpty()) {
            caretX = piece.rect.right() + 1;
        }
    }
    if (hasFocus() && m_editable) {
        painter.setPen(text);
        const QFontMetrics metrics(font());
        const int top = (height() - metrics.height()) / 2;
        painter.drawLine(caretX, top, caretX, top + metrics.height());
    }
}

// --- Keys ---------------------------------------------------------------------------------------

void QLXTokenField::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (!m_editable) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        cut();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        paste();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        commitTypedText();
        clearSelection();
        return;
    case Qt::Key_Left:
        setCaretIndex(m_caret - 1);
        clearSelection();
        return;
    case Qt::Key_Right:
        setCaretIndex(m_caret + 1);
        clearSelection();
        return;
    case Qt::Key_Home: setCaretIndex(0); return;
    case Qt::Key_End: setCaretIndex(int(m_elements.size())); return;
    case Qt::Key_Backspace:
        if (!m_typed.isEmpty()) {
            m_typed.chop(1);
            updateGeometry();
            update();
        } else if (!selectedIndexes().isEmpty()) {
            deleteSelection();
        } else if (m_caret > 0) {
            const int before = m_caret - 1;
            const QVariant element = m_elements[before];
            if (!isToken(element) && editElementAtIndex(before)) {
                m_typed.chop(1);
                update();
            } else {
                m_elements.removeAt(before);
                m_selected.removeAt(before);
                --m_caret;
                updateGeometry();
                update();
                Q_EMIT contentChanged();
            }
        }
        return;
    case Qt::Key_Delete:
        if (!selectedIndexes().isEmpty())
            deleteSelection();
        else if (m_typed.isEmpty() && m_caret < m_elements.size()) {
            m_elements.removeAt(m_caret);
            m_selected.removeAt(m_caret);
            updateGeometry();
            update();
            Q_EMIT contentChanged();
        }
        return;
    default: break;
    }
    const QString text = event->text();
    if (!text.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) && text.at(0).isPrint()) {
        if (!selectedIndexes().isEmpty()) {
            const int at = selectedIndexes().first();
            deleteSelection();
            m_caret = at;
        }
        typeText(text);
        return;
    }
    QWidget::keyPressEvent(event);
}

void QLXTokenField::inputMethodEvent(QInputMethodEvent *event)
{
    if (m_editable && !event->commitString().isEmpty())
        typeText(event->commitString());
    event->accept();
}

void QLXTokenField::focusOutEvent(QFocusEvent *event)
{
    commitTypedText();
    QWidget::focusOutEvent(event);
}

// --- Mouse, drags and drops -----------------------------------------------------------------

void QLXTokenField::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    commitTypedText();
    m_pressPoint = event->position().toPoint();
    const int index = elementIndexAt(m_pressPoint);
    m_pressOnSelection = index >= 0 && m_selected.value(index);
    if (index < 0) {
        clearSelection();
        m_anchor = -1;
        if (m_editable)
            m_caret = caretIndexAt(m_pressPoint);
    } else if ((event->modifiers() & Qt::ShiftModifier) && m_anchor >= 0) {
        clearSelection();
        for (int i = std::min(m_anchor, index); i <= std::max(m_anchor, index); ++i)
            m_selected[i] = true;
    } else if (!m_pressOnSelection) {
        clearSelection();
        m_selected[index] = true;
        m_anchor = index;
    }
    update();
}

void QLXTokenField::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || selectedIndexes().isEmpty()
        || (event->position().toPoint() - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    m_draggedIndexes = selectedIndexes();
    QMimeData *data = mimeDataForIndexes(m_draggedIndexes);
    if (!data) {
        m_draggedIndexes.clear();
        return;
    }
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    const Qt::DropAction action = drag->exec(m_editable ? Qt::MoveAction | Qt::CopyAction : Qt::CopyAction,
                                             m_editable ? Qt::MoveAction : Qt::CopyAction);
    // A move to another field takes the elements away from this one; a move
    // inside this field was done by the drop.
    if (action == Qt::MoveAction && m_editable && !m_draggedIndexes.isEmpty()) {
        clearSelection();
        for (int index : m_draggedIndexes)
            if (index < m_selected.size())
                m_selected[index] = true;
        deleteSelection();
    }
    m_draggedIndexes.clear();
}

void QLXTokenField::mouseReleaseEvent(QMouseEvent *event)
{
    const int index = elementIndexAt(event->position().toPoint());
    if (m_pressOnSelection && index >= 0 && !(event->modifiers() & Qt::ShiftModifier)) {
        clearSelection();
        m_selected[index] = true;
        m_anchor = index;
    }
    m_pressOnSelection = false;
    update();
}

void QLXTokenField::mouseDoubleClickEvent(QMouseEvent *event)
{
    const int index = elementIndexAt(event->position().toPoint());
    if (index >= 0 && !isToken(m_elements[index]))
        editElementAtIndex(index);
}

void QLXTokenField::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_editable && !m_delegate->readFromPasteboard(this, event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void QLXTokenField::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_editable)
        event->acceptProposedAction();
}

void QLXTokenField::dropEvent(QDropEvent *event)
{
    if (!m_editable)
        return event->ignore();
    int at = caretIndexAt(event->position().toPoint());
    if (event->source() == this && event->dropAction() == Qt::MoveAction && !m_draggedIndexes.isEmpty()) {
        // A move inside this field: take the dragged elements out first.
        const QList<int> moved = std::exchange(m_draggedIndexes, {});
        int shift = 0;
        for (int index : moved)
            if (index < at)
                ++shift;
        clearSelection();
        for (int index : moved)
            m_selected[index] = true;
        deleteSelection();
        at -= shift;
    }
    if (insertFromPasteboard(event->mimeData(), at))
        event->acceptProposedAction();
    else
        event->ignore();
    setFocus(Qt::MouseFocusReason);
}
