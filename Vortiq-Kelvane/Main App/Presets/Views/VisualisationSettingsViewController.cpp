#include "Presets/Views/VisualisationSettingsViewController.h"

#include "Presets/Capabilities.h"
#include "Presets/Preset.h"
#include "Presets/Views/PresetViewServices.h"

#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/UI/UIConstants.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr int kVisualSpacing = static_cast<int>(UIConstants::kStandardSpacing);
constexpr int kVisualInset = static_cast<int>(UIConstants::kStandardInset);
constexpr int kVisualIndent = static_cast<int>(UIConstants::kStandardSpacing);
constexpr int kMouseRowSpacing = 11;
constexpr int kWatermarkFieldWidth = 200;

QString visualText(const char *text)
{
    return QCoreApplication::translate("VisualisationSettingsViewController", text);
}

QLabel *visualHeading(const QString &text)
{
    auto *heading = new QLabel(text);
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    return heading;
}

QHBoxLayout *visualRow(QVBoxLayout *rows, int indent)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(indent, 0, 0, 0);
    row->setSpacing(kVisualSpacing);
    rows->addLayout(row);
    return row;
}

} // namespace

VisualisationSettingsViewController::VisualisationSettingsViewController() = default;

VisualisationSettingsViewController::~VisualisationSettingsViewController() = default;

QString VisualisationSettingsViewController::sceneClassName() const
{
    return QStringLiteral("VisualisationSettingsViewController");
}

void VisualisationSettingsViewController::loadView()
{
    Controls &c = m_controls;
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("VisualisationSettings"));
    auto *rows = new QVBoxLayout(view);
    rows->setContentsMargins(0, 0, 0, kVisualSpacing);
    rows->setSpacing(kVisualSpacing);

    rows->addWidget(visualHeading(visualText("Mouse")));
    auto *mouse = new QVBoxLayout;
    mouse->setSpacing(kMouseRowSpacing);
    rows->addLayout(mouse);
    c.showMousePointerCheckbox = new QCheckBox(visualText("Show the mouse pointer"));
    visualRow(mouse, kVisualIndent)->addWidget(c.showMousePointerCheckbox);
    QHBoxLayout *animate = visualRow(mouse, kVisualIndent);
    c.animateMouseClicksCheckbox = new QCheckBox(visualText("Animate clicks"));
    c.mouseClickAnimationPopup = new QComboBox;
    c.mouseClickAnimationColorWell = new QPushButton;
    c.mouseClickAnimationColorWell->setFixedSize(50, 24);
    animate->addWidget(c.animateMouseClicksCheckbox);
    animate->addWidget(c.mouseClickAnimationPopup);
    animate->addWidget(c.mouseClickAnimationColorWell, 0, Qt::AlignVCenter);
    animate->addStretch(1);
    c.showClickNameCheckbox = new QCheckBox(visualText("Show the name of the click"));
    c.showNumberClicksCheckbox = new QCheckBox(visualText("Show the number of clicks"));
    c.showClickModifiersCheckbox = new QCheckBox(visualText("Show the modifier keys of the click"));
    c.showKeypressesNearMouseCheckbox = new QCheckBox(visualText("Show key presses near the pointer"));
    c.makeSoundOnClickCheckbox = new QCheckBox(visualText("Make a sound on each click"));
    for (QCheckBox *box :
         {c.showClickNameCheckbox.data(), c.showNumberClicksCheckbox.data(), c.showClickModifiersCheckbox.data(),
          c.showKeypressesNearMouseCheckbox.data(), c.makeSoundOnClickCheckbox.data()})
        visualRow(mouse, kVisualIndent)->addWidget(box);

    rows->addSpacing(kVisualInset - kVisualSpacing);
    rows->addWidget(visualHeading(visualText("Keyboard")));
    c.visualiseKeyPressesCheckbox = new QCheckBox(visualText("Show key presses"));
    visualRow(rows, kVisualIndent)->addWidget(c.visualiseKeyPressesCheckbox);
    c.allKeysRadioButton = new QRadioButton(visualText("All keys"));
    c.lastKeyOnlyRadioButton = new QRadioButton(visualText("Only the last key"));
    c.forceToUppercaseCheckbox = new QCheckBox(visualText("Show keys in upper case"));
    c.removeDuplicateKeypressesCheckbox = new QCheckBox(visualText("Remove repeated key presses"));
    for (QWidget *option :
         {static_cast<QWidget *>(c.allKeysRadioButton), static_cast<QWidget *>(c.lastKeyOnlyRadioButton),
          static_cast<QWidget *>(c.forceToUppercaseCheckbox),
          static_cast<QWidget *>(c.removeDuplicateKeypressesCheckbox)})
        visualRow(rows, 2 * kVisualIndent)->addWidget(option);
    auto *keys = new QButtonGroup(view);
    keys->addButton(c.allKeysRadioButton);
    keys->addButton(c.lastKeyOnlyRadioButton);

    rows->addSpacing(kVisualInset - kVisualSpacing);
    rows->addWidget(visualHeading(visualText("Watermarks")));
    // The text and image check boxes share both edges; the text field and
    // the choose button start 8 after them.
    auto *marks = new QGridLayout;
    marks->setContentsMargins(kVisualIndent, 0, 0, 0);
    marks->setHorizontalSpacing(kVisualSpacing);
    marks->setVerticalSpacing(kVisualSpacing);
    marks->setColumnStretch(1, 1);
    rows->addLayout(marks);
    c.useTextWatermarkCheckbox = new QCheckBox(visualText("Text"));
    c.watermarkTextTextfield = new QLineEdit;
    c.watermarkTextTextfield->setMinimumWidth(kWatermarkFieldWidth);
    marks->addWidget(c.useTextWatermarkCheckbox, 0, 0);
    marks->addWidget(c.watermarkTextTextfield, 0, 1);
    c.useImageWatermarkCheckbox = new QCheckBox(visualText("Image"));
    c.chooseWatermarkImageButton = new QPushButton(visualText("Choose…"));
    marks->addWidget(c.useImageWatermarkCheckbox, 1, 0);
    marks->addWidget(c.chooseWatermarkImageButton, 1, 1, Qt::AlignLeft);
    c.watermarkImageDescription = new QLabel;
    visualRow(rows, kVisualIndent + kVisualInset)->addWidget(c.watermarkImageDescription);
    c.useTimestampWatermarkCheckbox = new QCheckBox(visualText("Timestamp"));
    visualRow(rows, kVisualIndent)->addWidget(c.useTimestampWatermarkCheckbox);
    rows->addStretch(1);
    setView(view);
}

void VisualisationSettingsViewController::viewDidLoad()
{
    PresetViewController::viewDidLoad();
    Controls &c = m_controls;
    PresetObjectController &controller = presetController();
    const std::initializer_list<std::pair<QAbstractButton *, const char *>> switches {
        {c.showMousePointerCheckbox, "showMousePointer"},
        {c.animateMouseClicksCheckbox, "animateMouseClicks"},
        {c.showClickNameCheckbox, "showMouseClickName"},
        {c.showNumberClicksCheckbox, "showMouseClickCount"},
        {c.showClickModifiersCheckbox, "showMouseClickModifiers"},
        {c.showKeypressesNearMouseCheckbox, "showKeypressesNearMouse"},
        {c.makeSoundOnClickCheckbox, "makeSoundOnMouseClick"},
        {c.visualiseKeyPressesCheckbox, "visualiseKeyPresses"},
        {c.allKeysRadioButton, "visualiseAllKeys"},
        {c.lastKeyOnlyRadioButton, "visualiseLastKey"},
        {c.forceToUppercaseCheckbox, "forceKeysToUppercase"},
        {c.removeDuplicateKeypressesCheckbox, "removeDuplicateKeyPresses"},
        {c.useTextWatermarkCheckbox, "useTextWatermark"},
        {c.useImageWatermarkCheckbox, "useImageWatermark"},
        {c.useTimestampWatermarkCheckbox, "useTimestampWatermark"}};
    for (const auto &[button, key] : switches)
        controller.bindChecked(button, QStringLiteral("selection.") + QString::fromLatin1(key));
    controller.bindPopup(
        c.mouseClickAnimationPopup, QStringLiteral("selection.animateMouseClicksAnimationIdentifier"),
        [] { return Capabilities::sharedCapabilities().mouseClickAnimations(); }, QStringLiteral("identifier"));
    controller.bindEnabled(c.mouseClickAnimationPopup, QStringLiteral("selection.animateMouseClicks"));
    controller.bind(c.mouseClickAnimationColorWell, {QStringLiteral("selection.mouseClickAnimationColor")}, [this] {
        if (const PresetPtr shown = preset())
            m_controls.mouseClickAnimationColorWell->setStyleSheet(
                QStringLiteral("background-color: %1; border: 1px solid palette(mid);")
                    .arg(shown->mouseClickAnimationColor().name()));
    });
    controller.bindText(c.watermarkTextTextfield, QStringLiteral("selection.watermarkText"));
    controller.bindEnabled(c.watermarkTextTextfield, QStringLiteral("selection.useTextWatermark"));
    controller.bindLabel(c.watermarkImageDescription, QStringLiteral("selection.watermarkImageDescription"));
    QObject::connect(c.mouseClickAnimationColorWell, &QPushButton::clicked, view(), [this] {
        const PresetPtr shown = preset();
        if (!shown)
            return;
        if (const auto colour = PresetViewShell::shared().askForColour(shown->mouseClickAnimationColor()))
            shown->setMouseClickAnimationColor(*colour);
    });
    QObject::connect(c.useImageWatermarkCheckbox, &QCheckBox::clicked, view(), [this] { setUseImageWatermark(); });
    QObject::connect(c.chooseWatermarkImageButton, &QPushButton::clicked, view(), [this] { selectWatermarkImage(); });
}

void VisualisationSettingsViewController::selectWatermarkImage()
{
    const PresetPtr shown = preset();
    if (!shown)
        return;
    const auto current = shown->watermarkImage();
    const std::optional<QString> chosen = PresetViewShell::shared().askForImage(
        current ? QFileInfo(current->path()).absolutePath() : QString(), visualText("Choose watermark image"),
        visualText("Choose"));
    if (chosen) {
        plat::ErrorPtr error;
        const auto picture = BookmarkablePath::bookmarkablePathFromString(*chosen, &error);
        if (picture && picture->isValid()) {
            shown->setWatermarkImage(picture);
        } else {
            if (!error)
                error = plat::Error::make(QStringLiteral("BookmarkablePath"), 1,
                                          visualText("The picture “%1” cannot be used.").arg(*chosen));
            PresetViewShell::shared().showError(error);
        }
    }
    if (!shown->watermarkImage())
        shown->setUseImageWatermark(false);
}

void VisualisationSettingsViewController::setUseImageWatermark()
{
    const PresetPtr shown = preset();
    if (shown && shown->useImageWatermark() && !shown->watermarkImage())
        selectWatermarkImage();
}
