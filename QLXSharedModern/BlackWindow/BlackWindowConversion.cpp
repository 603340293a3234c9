#include "QLXSharedModern/BlackWindow/BlackWindowConversion.h"

#include "QLXSharedModern/AppKit/ControlSize.h"
#include "QLXSharedModern/BlackWindow/Cells/BlackButtonCell.h"
#include "QLXSharedModern/BlackWindow/Cells/BlackPopupCell.h"
#include "QLXSharedModern/BlackWindow/Cells/BlackSliderCell.h"
#include "QLXSharedModern/BlackWindow/Cells/BlackStepperCell.h"
#include "QLXSharedModern/BlackWindow/Cells/BlackTextFieldCell.h"
#include "QLXSharedModern/BlackWindow/QLXStepper.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"
#include "QLXSharedModern/BlackWindow/Views/BlackViews.h"
#include "QLXSharedModern/UI/QLXTokenField.h"

#include "QLXShared/Source/Categories/StringAdditions.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDial>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>
#include <QtWidgets/QTabWidget>

#include <optional>

using namespace black_button_geometry;

namespace {

QString conversionDescription(const QObject *object)
{
    if (!object)
        return QStringLiteral("(null)");
    return QStringLiteral("<%1 '%2'>")
        .arg(QString::fromLatin1(object->metaObject()->className()), object->objectName());
}

bool conversionIsControl(const QWidget *view)
{
    return qobject_cast<const QAbstractButton *>(view) || qobject_cast<const QComboBox *>(view)
           || qobject_cast<const QAbstractSlider *>(view) || qobject_cast<const QLineEdit *>(view)
           || qobject_cast<const QLabel *>(view) || qobject_cast<const QLXStepper *>(view)
           || qobject_cast<const QAbstractSpinBox *>(view) || view->inherits("QLXSegmentedControl")
           || view->inherits("BlackColorWell") || qobject_cast<const QLXTokenField *>(view);
}

// An old scroll bar's alpha: the opacity of its opacity effect, 1 without one.
double conversionScrollerAlpha(const QScrollBar *bar)
{
    if (!bar)
        return 1;
    if (const auto *effect = qobject_cast<const QGraphicsOpacityEffect *>(bar->graphicsEffect()))
        return effect->opacity();
    return 1;
}

void conversionSetScrollerAlpha(QScrollBar *bar, double alpha)
{
    if (alpha >= 1)
        return;
    auto *effect = new QGraphicsOpacityEffect(bar);
    effect->setOpacity(alpha);
    bar->setGraphicsEffect(effect);
}

void conversionConvertScrollArea(QAbstractScrollArea *area)
{
    // No background of its own.
    if (area->viewport())
        area->viewport()->setAutoFillBackground(false);
    area->setAutoFillBackground(false);
    const double horizontalAlpha = conversionScrollerAlpha(area->horizontalScrollBar());
    const double verticalAlpha = conversionScrollerAlpha(area->verticalScrollBar());
    auto *horizontal = new BlackScroller(Qt::Horizontal);
    auto *vertical = new BlackScroller(Qt::Vertical);
    area->setHorizontalScrollBar(horizontal);
    area->setVerticalScrollBar(vertical);
    ControlSize::setControlSize(horizontal, ControlSize::kSmall);
    ControlSize::setControlSize(vertical, ControlSize::kSmall);
    conversionSetScrollerAlpha(horizontal, horizontalAlpha);
    conversionSetScrollerAlpha(vertical, verticalAlpha);
    // A list shown as a collection: both of its background colours clear.
    if (auto *collection = qobject_cast<QListView *>(area)) {
        QPalette palette = collection->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::AlternateBase, Qt::transparent);
        collection->setPalette(palette);
    }
    // The content (an item view keeps its cells).
    if (auto *scrollArea = qobject_cast<QScrollArea *>(area))
        if (scrollArea->widget())
            BlackWindowConversion::convertControlsToDarkHUD(scrollArea->widget());
}

void conversionConvertTextField(QWidget *field, QString &log)
{
    auto *lineEdit = qobject_cast<QLineEdit *>(field);
    auto *label = qobject_cast<QLabel *>(field);
    const bool editable = lineEdit && !lineEdit->isReadOnly();
    // What an editable field is set up with, written back after the change.
    const QString text = lineEdit ? lineEdit->text() : QString();
    const Qt::FocusPolicy focusPolicy = field->focusPolicy();
    const QPalette palette = field->palette();
    log += plat::format(", Before (ID: %@, editable: %d, tc: %@)", field->objectName(), int(editable),
                        palette.color(QPalette::Text).name(QColor::HexArgb));
    if (lineEdit)
        new BlackTextFieldCell(lineEdit);
    else
        new BlackTextFieldCell(label);
    if (editable) {
        if (lineEdit->text() != text)
            lineEdit->setText(text);
        field->setFocusPolicy(focusPolicy);
        field->setAutoFillBackground(false);
    }
    log += plat::format(", After (editable: %d, tc: %@)", int(lineEdit && !lineEdit->isReadOnly()),
                        field->palette().color(QPalette::Text).name(QColor::HexArgb));
}

} // namespace

QString BlackWindowConversion::noHUDRegEx() { return QStringLiteral("^(noHUD\\.)(.*)"); }

QString BlackWindowConversion::stripNOHUD(const QString &identifier)
{
    const std::optional<QString> rest = StringAdditions::stringByMatchingRegex(identifier, noHUDRegEx(), 2);
    return rest ? *rest : identifier;
}

void BlackWindowConversion::convertSubviewsToDarkHUD(const QList<QWidget *> &views)
{
    if (QLXWindowTheme::disabled())
        return;
    for (QWidget *view : views)
        convertControlsToDarkHUD(view);
}

void BlackWindowConversion::convertControlsToDarkHUD(QWidget *view)
{
    if (!view || QLXWindowTheme::disabled())
        return;
    QString log = plat::format("Converting %@", conversionDescription(view));
    if (conversionIsControl(view) && !qobject_cast<QAbstractScrollArea *>(view)) {
        const QString identifier = view->objectName();
        if (!identifier.isEmpty() && StringAdditions::isMatchedByRegex(identifier, noHUDRegEx())) {
            log += plat::format(" (skipped %@ because marked as noHUD)", identifier);
            QLXLogInArea(kLoggingBlackControls, kQLXLogFlagInfo, kQLXLogAsync, "%@", log);
            return;
        }
        if (auto *combo = qobject_cast<QComboBox *>(view)) {
            QLXControlCell *old = QLXControlCell::cellOf(combo);
            BlackPopupCell *previous = qobject_cast<BlackPopupCell *>(old);
            const QString themeKey = previous ? previous->themeKey() : QString();
            const bool pullsDown = previous && previous->pullsDown();
            const int imagePosition = previous ? previous->imagePosition() : kImageLeft;
            auto *cell = new BlackPopupCell(combo);
            if (!themeKey.isEmpty())
                cell->setThemeKey(themeKey);
            cell->setPullsDown(pullsDown);
            cell->setImagePosition(imagePosition);
        } else if (auto *slider = qobject_cast<QAbstractSlider *>(view);
                   slider && (qobject_cast<QSlider *>(view) || qobject_cast<QDial *>(view))) {
            // Linear and circular sliders. Minimum and maximum first, the
            // value last: the slider keeps all three; they are set again in
            // that order.
            const int minimum = slider->minimum(), maximum = slider->maximum(), value = slider->value();
            new BlackSliderCell(slider);
            slider->setRange(minimum, maximum);
            slider->setValue(value);
        } else if (auto *tokens = qobject_cast<QLXTokenField *>(view)) {
            // A token field keeps its own drawing, on a clear ground.
            tokens->setBackgroundColor(Qt::transparent);
            tokens->setDrawsBackground(false);
        } else if (qobject_cast<QLineEdit *>(view) || qobject_cast<QLabel *>(view)) {
            conversionConvertTextField(view, log);
        } else if (auto *stepper = qobject_cast<QLXStepper *>(view)) {
            convertStepper(stepper);
        } else if (auto *button = qobject_cast<QAbstractButton *>(view)) {
            convertButton(button);
        }
        log += plat::format(", now has cell: %@", conversionDescription(QLXControlCell::cellOf(view)));
    } else if (auto *area = qobject_cast<QAbstractScrollArea *>(view)) {
        conversionConvertScrollArea(area);
    } else if (auto *tabs = qobject_cast<QTabWidget *>(view)) {
        QList<QWidget *> pages;
        for (int i = 0; i < tabs->count(); ++i)
            pages << tabs->widget(i);
        convertSubviewsToDarkHUD(pages);
    } else {
        convertSubviewsToDarkHUD(view->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    }
    QLXLogInArea(kLoggingBlackControls, kQLXLogFlagInfo, kQLXLogAsync, "%@", log);
}

void BlackWindowConversion::convertStepper(QLXStepper *stepper)
{
    if (!stepper || qobject_cast<BlackStepperCell *>(QLXControlCell::cellOf(stepper)))
        return;
    const double minimum = stepper->minValue(), maximum = stepper->maxValue();
    const double increment = stepper->increment();
    const bool wraps = stepper->valueWraps(), autorepeat = stepper->autorepeat();
    const quint64 size = ControlSize::controlSize(stepper);
    new BlackStepperCell(stepper);
    stepper->setMinValue(minimum);
    stepper->setMaxValue(maximum);
    stepper->setIncrement(increment);
    stepper->setValueWraps(wraps);
    stepper->setAutorepeat(autorepeat);
    stepper->setProperty("controlSize", size);
}

void BlackWindowConversion::convertButton(QAbstractButton *button) { convertButton(button, nullptr); }

void BlackWindowConversion::convertButton(QAbstractButton *button, const std::shared_ptr<QLXWindowTheme> &theme)
{
    if (!button)
        return;
    // The image values, written back at the end.
    const QIcon image = button->icon();
    const QSize iconSize = button->iconSize();
    QLXControlCell *oldCell = QLXControlCell::cellOf(button);
    auto *oldBlack = qobject_cast<BlackButtonCell *>(oldCell);
    const QIcon alternateImage = oldBlack ? oldBlack->alternateImage() : QIcon();
    // The old cell's look, taken before the new cell replaces it.
    int oldBezel = kBezelRounded;
    int oldShowsStateBy = 0;
    if (oldBlack) {
        oldBezel = oldBlack->bezelStyle();
        oldShowsStateBy = oldBlack->showsStateBy();
    } else if (qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button)) {
        oldBezel = kBezelRegularSquare;
        oldShowsStateBy = kContentsMask;
    }
    // The old cell's own fields, kept over its replacement.
    struct OldButtonFields
    {
        int highlightsBy;
        int showsStateBy;
        bool showsBorderOnlyWhileMouseInside;
        QString alternateTitle;
        int imagePosition;
    };
    std::optional<OldButtonFields> oldFields;
    if (oldBlack)
        oldFields = OldButtonFields {oldBlack->highlightsBy(), oldBlack->showsStateBy(),
                                     oldBlack->showsBorderOnlyWhileMouseInside(), oldBlack->alternateTitle(),
                                     oldBlack->imagePosition()};

    auto *cell = theme ? new BlackButtonCell(button, theme) : new BlackButtonCell(button);
    if (StringAdditions::isMatchedByRegex(button->objectName(), QStringLiteral("^radio.*"))
        || qobject_cast<QRadioButton *>(button)) {
        cell->setButtonType(kRadioButton);
    } else if (oldBezel == kBezelRounded || oldBezel == kBezelSmallSquare || oldBezel == kBezelTexturedRounded
               || oldBezel == kBezelRoundRect) {
        cell->setButtonType(kMomentaryLightButton);
    } else if (oldBezel == kBezelRegularSquare && oldShowsStateBy == kContentsMask) {
        cell->setButtonType(kSwitchButton);
    } else {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Button %@(%@, %@) has an unsupported bezel style (%d), not set!",
               conversionDescription(button), button->text(), button->text(), oldBezel);
    }
    if (oldFields) {
        cell->setBezelStyle(oldBezel);
        cell->setHighlightsBy(oldFields->highlightsBy);
        cell->setShowsStateBy(oldFields->showsStateBy);
        cell->setShowsBorderOnlyWhileMouseInside(oldFields->showsBorderOnlyWhileMouseInside);
        cell->setAlternateTitle(oldFields->alternateTitle);
    }
    // Image values back.
    button->setIcon(image);
    button->setIconSize(iconSize);
    if (!alternateImage.isNull())
        cell->setAlternateImage(alternateImage);
    if (oldFields)
        cell->setImagePosition(oldFields->imagePosition);
}

void BlackWindowConversion::copyCellPropertiesFrom(QWidget *source, QWidget *destination)
{
    if (!source || !destination || source == destination)
        return;
    destination->setEnabled(source->isEnabled());
    destination->setFont(source->font());
    destination->setProperty("tag", source->property("tag"));
    ControlSize::setControlSize(destination, ControlSize::controlSize(source));
    destination->setToolTip(source->toolTip());
    // The object value last.
    auto *from = qobject_cast<QAbstractButton *>(source);
    auto *to = qobject_cast<QAbstractButton *>(destination);
    if (from && to) {
        to->setText(from->text());
        to->setShortcut(from->shortcut());
        to->setCheckable(from->isCheckable());
        to->setChecked(from->isChecked());
    }
}

void BlackWindowConversion::copyButtonCellPropertiesFrom(QLXControlCell *source, QLXControlCell *destination)
{
    if (!source || !destination)
        return;
    copyCellPropertiesFrom(source->controlView(), destination->controlView());
    auto *from = qobject_cast<BlackButtonCell *>(source);
    auto *to = qobject_cast<BlackButtonCell *>(destination);
    if (!from || !to)
        return;
    to->setBezelStyle(from->bezelStyle());
    to->setHighlightsBy(from->highlightsBy());
    to->setShowsStateBy(from->showsStateBy());
    to->setShowsBorderOnlyWhileMouseInside(from->showsBorderOnlyWhileMouseInside());
    to->setAlternateTitle(from->alternateTitle());
}

void BlackWindowConversion::copyPopupButtonCellPropertiesFrom(QLXControlCell *source, QLXControlCell *destination)
{
    if (!source || !destination)
        return;
    auto *from = qobject_cast<BlackPopupCell *>(source);
    auto *to = qobject_cast<BlackPopupCell *>(destination);
    if (from && to) {
        to->setPullsDown(from->pullsDown());
        to->setImagePosition(from->imagePosition());
    }
    auto *fromCombo = qobject_cast<QComboBox *>(source->controlView());
    auto *toCombo = qobject_cast<QComboBox *>(destination->controlView());
    if (fromCombo && toCombo && fromCombo != toCombo) {
        toCombo->clear();
        for (int i = 0; i < fromCombo->count(); ++i)
            toCombo->addItem(fromCombo->itemIcon(i), fromCombo->itemText(i), fromCombo->itemData(i));
    }
    copyCellPropertiesFrom(source->controlView(), destination->controlView());
    if (fromCombo && toCombo && fromCombo != toCombo)
        toCombo->setCurrentIndex(fromCombo->currentIndex());
}

void BlackWindowConversion::copySliderCellPropertiesFrom(QWidget *source, QWidget *destination)
{
    auto *from = qobject_cast<QSlider *>(source);
    auto *to = qobject_cast<QSlider *>(destination);
    if (!from || !to || from == to)
        return;
    to->setMinimum(from->minimum());
    to->setMaximum(from->maximum());
}

void BlackWindowConversion::copyTextCellPropertiesFrom(QWidget *source, QWidget *destination)
{
    if (!source || !destination || source == destination)
        return;
    copyCellPropertiesFrom(source, destination);
    auto *fromEdit = qobject_cast<QLineEdit *>(source);
    auto *toEdit = qobject_cast<QLineEdit *>(destination);
    if (fromEdit && toEdit) {
        toEdit->setAlignment(fromEdit->alignment());
        toEdit->setReadOnly(fromEdit->isReadOnly());
        toEdit->setPlaceholderText(fromEdit->placeholderText());
        toEdit->setText(fromEdit->text());
    }
    auto *fromLabel = qobject_cast<QLabel *>(source);
    auto *toLabel = qobject_cast<QLabel *>(destination);
    if (fromLabel && toLabel) {
        toLabel->setAlignment(fromLabel->alignment());
        toLabel->setWordWrap(fromLabel->wordWrap());
        toLabel->setText(fromLabel->text());
    }
}

void BlackWindowConversion::copyTokenCellPropertiesFrom(QWidget *source, QWidget *destination)
{
    if (!source || !destination || source == destination)
        return;
    copyTextCellPropertiesFrom(source, destination);
    auto *from = qobject_cast<QLXTokenField *>(source);
    auto *to = qobject_cast<QLXTokenField *>(destination);
    if (!from || !to)
        return;
    to->setEditable(from->isEditable());
    to->setDrawsBackground(from->drawsBackground());
    to->setBackgroundColor(from->backgroundColor());
    to->setBordered(from->isBordered());
    to->setObjectValue(from->objectValue());
    to->setDelegate(from->delegate());
    to->setTokenizingCharacterSet(from->tokenizingCharacterSet());
    to->setTokenStyle(from->tokenStyle());
}
