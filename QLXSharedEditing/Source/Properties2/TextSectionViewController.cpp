#include "QLXSharedEditing/Source/Properties2/TextSectionViewController.h"

#include "QLXSharedEditing/Source/Geometry/ZephroGeometryUtils.h"
#include "QLXSharedEditing/Source/Model/Segment.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedEditing/Source/Properties2/BoundPropertiesPanelViewController.h"
#include "QLXSharedEditing/Source/Properties2/UI/CustomUndoColorWell.h"
#include "QLXSharedEditing/Source/Properties2/XIBPropertiesPanelViewController.h"

#include "QLXSharedModern/BlackWindow/Cells/BlackSegmentCell.h"
#include "QLXSharedModern/BlackWindow/QLXSegmentedControl.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

#include "QLXShared/Source/Fonts/SharedFontPanel.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Bundle/Bundle.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>

namespace {

// Opens the text field's edit before the first key changes the text (the
// field writes every change at once), so the step holds the text as it was.
class TextSectionTypingWatcher : public QObject
{
public:
    TextSectionTypingWatcher(QLineEdit *field, std::weak_ptr<XIBSectionController> section)
        : QObject(field)
        , m_field(field)
        , m_section(std::move(section))
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_field && (event->type() == QEvent::KeyPress || event->type() == QEvent::InputMethod)) {
            const auto *key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent *>(event) : nullptr;
            const bool changesText = !key || !key->text().isEmpty() || key->key() == Qt::Key_Backspace
                                     || key->key() == Qt::Key_Delete || key->matches(QKeySequence::Paste)
                                     || key->matches(QKeySequence::Cut);
            const bool ends = key && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter);
            if (changesText && !ends && !m_field->property("vk.textEditOpen").toBool())
                if (const auto section = m_section.lock())
                    if (const auto panel = section->parentBindingController())
                        panel->controlTextShouldBeginEditing(m_field);
        }
        return false;
    }

private:
    QLineEdit *m_field;
    std::weak_ptr<XIBSectionController> m_section;
};

void textSectionSetAlpha(QWidget *widget, double alpha)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

QIcon textSectionImage(const QString &name)
{
    const QString path = plat::Bundle::main().pathForResource(QStringLiteral("Images/%1.png").arg(name));
    return path.isEmpty() ? QIcon() : QIcon(path);
}

QLXSegmentedControl *textSectionAlignmentControl(const QStringList &titles, const QStringList &images, bool scaleDown)
{
    auto *control = new QLXSegmentedControl;
    control->setSegmentCount(3);
    new BlackSegmentCell(control);
    const bool themesOff = QLXWindowTheme::disabled();
    for (int i = 0; i < 3; ++i) {
        control->setToolTip(titles.join(QStringLiteral(", ")));
        if (themesOff) {
            control->setImage(i, textSectionImage(images[i]));
            if (scaleDown)
                control->setImageScaling(i, QLXSegmentedControl::kProportionallyDown);
        } else {
            control->setLabel(i, titles[i]);
        }
    }
    return control;
}

} // namespace

TextSectionViewController::TextSectionViewController() = default;

TextSectionViewController::~TextSectionViewController() = default;

void TextSectionViewController::loadViewSetupUIControls()
{
    textLabel = createLabel(QStringLiteral("Text:"));
    strokeWidthLabel = createLabel(QStringLiteral("Stroke:"));
    foregroundColourLabel = createLabel(QStringLiteral("Colour:"));
    strokeColourLabel = new QLabel(QStringLiteral("Stroke:"));
    fontLabel = createLabel(QStringLiteral("Font:"));
    fontSizeLabel = createLabel(QStringLiteral("Size:"));
    alignmentLabel = createLabel(QStringLiteral("Alignment:"));
    strokeWidthResetButton = createNamedResetButton(kShapeStrokeThickness);
    setupControls();
    setupLeftRightAlignmentAndStackingOfResetButtons(false);
    setupColourWellActions({foregroundColour, strokeColour});
}

void TextSectionViewController::setupControls()
{
    // Text row: the field runs to the right edge, 40 high.
    textField = new QLineEdit;
    textField->setFixedHeight(textFieldHeightConstraint);
    addRow(textLabel, {});
    grid()->addWidget(textField, grid()->rowCount() - 1, 1, 1, 4);
    new TextSectionTypingWatcher(textField, weak_from_this());

    strokeWidthSlider = createSlider();
    strokeWidthSlider->setRange(0, 20);
    strokeWidthAmount = new QLineEdit;
    strokeWidthAmount->setFixedWidth(minimumTextWidth() + 10);
    setupSliderRow(strokeWidthLabel, strokeWidthSlider, strokeWidthAmount, strokeWidthResetButton,
                   ZephroGeometryUtils::getPointsFormatter());

    foregroundColour = new CustomUndoColorWell;
    strokeColour = new CustomUndoColorWell;
    setSizeOfColorWell(foregroundColour);
    setSizeOfColorWell(strokeColour);
    auto *colours = new QWidget;
    auto *colourLine = new QHBoxLayout(colours);
    colourLine->setContentsMargins(0, 0, 0, 0);
    colourLine->setSpacing(8);
    colourLine->addWidget(foregroundColour);
    colourLine->addStretch(1);
    colourLine->addWidget(strokeColourLabel);
    colourLine->addWidget(strokeColour);
    addRow(foregroundColourLabel, {colours});

    fontDescription = new QLabel;
    fontDescription->setFont(QFont(fontDescription->font().family(), 11));
    fontButton = new QToolButton;
    fontButton->setText(QStringLiteral("Fonts…"));
    const std::weak_ptr<XIBSectionController> weakSelf = weak_from_this();
    QObject::connect(fontButton, &QToolButton::clicked, fontButton, [weakSelf] {
        if (const auto self = std::static_pointer_cast<TextSectionViewController>(weakSelf.lock()))
            self->showFontPanel();
    });
    addRow(fontLabel, {fontDescription, fontButton});

    fontSizeSlider = createSlider();
    setupSliderLimits(fontSizeSlider, kMinimumFontSize, kMaximumFontSize);
    fontSizeAmount = new QLineEdit;
    fontSizeAmount->setFixedWidth(minimumTextWidth() + 10);
    setupSliderRow(fontSizeLabel, fontSizeSlider, fontSizeAmount, nullptr,
                   ZephroGeometryUtils::getFontPointsFormatter());

    halignment = textSectionAlignmentControl(
        {QStringLiteral("Left"), QStringLiteral("Centre"), QStringLiteral("Right")},
        {QStringLiteral("norm_halign-left"), QStringLiteral("norm_halign-center"), QStringLiteral("norm_halign-right")},
        false);
    valignment = textSectionAlignmentControl(
        {QStringLiteral("Top"), QStringLiteral("Middle"), QStringLiteral("Bottom")},
        {QStringLiteral("norm_valign-top"), QStringLiteral("norm_valign-middle"), QStringLiteral("norm_valign-bottom")},
        true);
    etchedCheckbox = createCheckbox(QStringLiteral("Etched"));
    addRow(alignmentLabel, {halignment, etchedCheckbox});
    addRow(nullptr, {valignment});
}

std::vector<QLabel *> TextSectionViewController::labels() const
{
    return {textLabel, strokeWidthLabel, foregroundColourLabel, fontLabel, fontSizeLabel, alignmentLabel};
}

std::vector<QPushButton *> TextSectionViewController::resetButtons() const { return {strokeWidthResetButton}; }

bool TextSectionViewController::showTextField() const
{
    const auto panel = xibPropertiesPanelController();
    return panel && panel->showTextFieldForSelectedSegments();
}

void TextSectionViewController::bindSectionsToSelectedObjects()
{
    if (showTextField()) {
        plat::PropertyBindingOptions typing;
        typing.continuouslyUpdatesValue = true;
        bindAndRecordPropertyName(QStringLiteral("text"), textField, kTextSegmentText, typing);
        if (const auto panel = parentBindingController(); panel && !textField->property("vk.watched").toBool()) {
            panel->watchTextField(textField);
            textField->setProperty("vk.watched", true);
        }
    } else {
        plat::PropertyBinding::unbind(textField, QStringLiteral("text"));
        textField->clear();
    }
    bindAndRecordPropertyName(QStringLiteral("checked"), etchedCheckbox, kSegmentEtchedText);
    setCustomUndoTrackingTargetOfCell(etchedCheckbox, kSegmentEtchedText);
    bindAndRecordPropertyName(QStringLiteral("text"), fontDescription, kSegmentFontSummary);
    // The font has no control: the font panel's changes are recorded as
    // edits of the selection's "font".
    bindAndRecordPropertyName({}, nullptr, kTextSegmentFont);
    bindSlider(strokeWidthSlider, strokeWidthAmount, kShapeStrokeThickness, kShapeStrokeThickness, {},
               strokeWidthResetButton);
    bindSlider(fontSizeSlider, fontSizeAmount, kTextSegmentFontSize, kTextSegmentFontSize, {}, nullptr);
    bindAndRecordPropertyName(QStringLiteral("color"), foregroundColour, kShapeForeground);
    bindAndRecordPropertyName(QStringLiteral("color"), strokeColour, kShapeStrokeColour);
    bindAndRecordPropertyName(QStringLiteral("selectedSegment"), halignment, kTextSegmentHorizAlignmentAsIndex);
    setCustomUndoTrackingTargetOfCell(halignment, kTextSegmentHorizAlignmentAsIndex);
    bindAndRecordPropertyName(QStringLiteral("selectedSegment"), valignment, kTextSegmentVerticalAlignmentAsIndex);
    setCustomUndoTrackingTargetOfCell(valignment, kTextSegmentVerticalAlignmentAsIndex);
    updateConstraintsCalledFromSectionView();
}

void TextSectionViewController::updateConstraintsCalledFromSectionView()
{
    if (textField)
        setTextRowShown(showTextField());
    XIBSectionController::updateConstraintsCalledFromSectionView();
}

void TextSectionViewController::setTextRowShown(bool shown)
{
    const int height = shown ? kTextFieldHeight : 0;
    if (textFieldHeightConstraint == height && (shown == !textField->isHidden()))
        return;
    textFieldHeightConstraint = height;
    textToStrokeGapConstraint = shown ? kTextToStrokeGap : 0;
    textSectionSetAlpha(textField, shown ? 1.0 : 0.0);
    textSectionSetAlpha(textLabel, shown ? 1.0 : 0.0);
    if (m_textRowAnimation)
        m_textRowAnimation->stop();
    else
        m_textRowAnimation = new QVariantAnimation(textField);
    if (shown) {
        textField->show();
        textLabel->show();
    }
    // The field grows or shrinks; a collapsed row leaves the grid, so the
    // stroke row moves to the top without the gap.
    m_textRowAnimation->setDuration(200);
    m_textRowAnimation->setStartValue(textField->height() > 0 && textField->isVisible() ? textField->height() : 0);
    m_textRowAnimation->setEndValue(height);
    QObject::disconnect(m_textRowAnimation, nullptr, nullptr, nullptr);
    QLineEdit *field = textField;
    QLabel *label = textLabel;
    QObject::connect(m_textRowAnimation, &QVariantAnimation::valueChanged, field,
                     [field](const QVariant &value) { field->setFixedHeight(value.toInt()); });
    QObject::connect(m_textRowAnimation, &QVariantAnimation::finished, field, [field, label, shown] {
        field->setVisible(shown);
        label->setVisible(shown);
    });
    m_textRowAnimation->start();
}

void TextSectionViewController::showFontPanel()
{
    SharedFontPanel *panel = SharedFontPanel::sharedFontPanel();
    panel->orderFront();
    const ControllerPtr controller = appropriateArrayControllerForPropertyTargetClass(QStringLiteral("TextSegment"));
    if (!controller)
        return;
    std::vector<std::shared_ptr<BasicSegment>> selected;
    for (const plat::ObservablePtr &object : controller->content()) {
        const auto segment = std::dynamic_pointer_cast<BasicSegment>(object);
        if (!segment) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync,
                   "Array controller doesn't hold array based content, can't work out what font to pass to the "
                   "shared panel");
            return;
        }
        selected.push_back(segment);
    }
    TextSegment::updateSharedFontPanel(selected);
}
