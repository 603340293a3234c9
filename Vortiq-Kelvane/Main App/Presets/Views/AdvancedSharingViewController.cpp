#include "Presets/Views/AdvancedSharingViewController.h"

#include "Presets/Capabilities.h"
#include "Presets/Preset.h"
#include "Presets/Views/PresetViewServices.h"

#include "QLXSharedModern/UI/UIConstants.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr int kSharingSpacing = static_cast<int>(UIConstants::kStandardSpacing);
constexpr int kSharingInset = static_cast<int>(UIConstants::kStandardInset);
constexpr int kSharingIndent = static_cast<int>(UIConstants::kStandardSpacing);

QString sharingText(const char *text) { return QCoreApplication::translate("AdvancedSharingViewController", text); }

} // namespace

AdvancedSharingViewController::AdvancedSharingViewController() = default;

AdvancedSharingViewController::~AdvancedSharingViewController() = default;

QString AdvancedSharingViewController::sceneClassName() const
{
    return QStringLiteral("AdvancedSharingViewController");
}

void AdvancedSharingViewController::loadView()
{
    Controls &c = m_controls;
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("AdvancedSharing"));
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, kSharingSpacing, 0, 0);
    c.sharingSection = new QWidget;
    column->addWidget(c.sharingSection);
    column->addStretch(1);
    auto *rows = new QVBoxLayout(c.sharingSection);
    rows->setContentsMargins(kSharingInset, kSharingSpacing, kSharingInset, kSharingSpacing);
    rows->setSpacing(kSharingSpacing);
    auto *heading = new QLabel(sharingText("Sharing"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    rows->addWidget(heading);
    c.afterRecordingLabel = new QLabel(sharingText("After recording:"));
    auto *afterRecording = new QHBoxLayout;
    afterRecording->setContentsMargins(kSharingIndent, 0, 0, 0);
    afterRecording->addWidget(c.afterRecordingLabel);
    rows->addLayout(afterRecording);
    auto *choices = new QGridLayout;
    choices->setContentsMargins(2 * kSharingIndent, 0, 0, 0);
    choices->setHorizontalSpacing(kSharingSpacing);
    choices->setVerticalSpacing(kSharingSpacing);
    c.doNothingAfterRecordRadioButton = new QRadioButton(sharingText("Do nothing"));
    c.enterEditingModeAfterRecordRadioButton = new QRadioButton(sharingText("Enter editing mode"));
    c.openWithAppAfterRecordRadioButton = new QRadioButton(sharingText("Open with"));
    c.shareToServicesAfterRecordRadioButton = new QRadioButton(sharingText("Share to"));
    c.selectEditingAppPopup = new QComboBox;
    c.shareToServicesPopup = new QComboBox;
    choices->addWidget(c.doNothingAfterRecordRadioButton, 0, 0);
    choices->addWidget(c.enterEditingModeAfterRecordRadioButton, 1, 0);
    choices->addWidget(c.openWithAppAfterRecordRadioButton, 2, 0);
    choices->addWidget(c.selectEditingAppPopup, 2, 1);
    choices->addWidget(c.shareToServicesAfterRecordRadioButton, 3, 0);
    choices->addWidget(c.shareToServicesPopup, 3, 1);
    choices->setColumnStretch(1, 1);
    rows->addLayout(choices);
    auto *group = new QButtonGroup(view);
    for (QRadioButton *radio :
         {c.doNothingAfterRecordRadioButton.data(), c.enterEditingModeAfterRecordRadioButton.data(),
          c.openWithAppAfterRecordRadioButton.data(), c.shareToServicesAfterRecordRadioButton.data()})
        group->addButton(radio);
    rows->addSpacing(kSharingInset - kSharingSpacing);
    c.configureInternetAccountsLabel = new QLabel(
        sharingText("Accounts of online services are set up in the desktop's settings."));
    c.configureInternetAccountsButton = new QPushButton(sharingText("Online Accounts…"));
    c.configureShareMenuLabel = new QLabel(sharingText("Sharing extensions are set up in the desktop's settings."));
    c.configureShareMenuButton = new QPushButton(sharingText("Sharing Extensions…"));
    for (QLabel *label : {c.configureInternetAccountsLabel.data(), c.configureShareMenuLabel.data()}) {
        label->setWordWrap(true);
        label->setFixedWidth(kExplanationWidth);
    }
    const auto indented = [rows](QWidget *widget, int spaceBefore) {
        if (spaceBefore > 0)
            rows->addSpacing(spaceBefore);
        auto *line = new QHBoxLayout;
        line->setContentsMargins(kSharingIndent, 0, 0, 0);
        line->addWidget(widget);
        line->addStretch(1);
        rows->addLayout(line);
    };
    indented(c.configureInternetAccountsLabel, 0);
    indented(c.configureInternetAccountsButton, 0);
    indented(c.configureShareMenuLabel, kSharingInset - kSharingSpacing);
    indented(c.configureShareMenuButton, 0);
    setView(view);
}

void AdvancedSharingViewController::viewDidLoad()
{
    PresetViewController::viewDidLoad();
    Controls &c = m_controls;
    m_services = PresetViewShell::shared().sharingServiceTitles();
    PresetObjectController &controller = presetController();
    controller.bindChecked(c.doNothingAfterRecordRadioButton, QStringLiteral("selection.doNothingAfterRecord"));
    controller.bindChecked(c.enterEditingModeAfterRecordRadioButton,
                           QStringLiteral("selection.enterEditingModeAfterRecord"));
    controller.bindChecked(c.openWithAppAfterRecordRadioButton, QStringLiteral("selection.openWithAppAfterRecord"));
    controller.bindChecked(c.shareToServicesAfterRecordRadioButton,
                           QStringLiteral("selection.shareToServicesAfterRecord"));
    controller.bindPopup(
        c.selectEditingAppPopup, QStringLiteral("selection.postRecordAppLocation"),
        [] {
            QList<QVariantMap> rows;
            for (const QVariantMap &app : Capabilities::sharedCapabilities().videoEditingApps())
                rows << QVariantMap {{QStringLiteral("name"), app.value(QStringLiteral("name"))},
                                     {QStringLiteral("value"), app}};
            return rows;
        },
        QStringLiteral("value"));
    const QStringList services = m_services;
    controller.bindPopup(
        c.shareToServicesPopup, QStringLiteral("selection.nsSharingServiceNameToShareTo"),
        [services] {
            QList<QVariantMap> rows;
            for (const QString &title : services)
                rows << QVariantMap {{QStringLiteral("name"), title}, {QStringLiteral("value"), title}};
            return rows;
        },
        QStringLiteral("value"));
    QObject::connect(c.configureInternetAccountsButton, &QPushButton::clicked, view(),
                     [this] { openInternetAccounts(); });
    QObject::connect(c.configureShareMenuButton, &QPushButton::clicked, view(), [this] { openShareMenuExtensions(); });
}

void AdvancedSharingViewController::openInternetAccounts()
{
    if (const auto &open = PresetViewShell::shared().openInternetAccounts) {
        open();
        return;
    }
    Capabilities::openInternetAccounts();
}

void AdvancedSharingViewController::openShareMenuExtensions()
{
    if (const auto &open = PresetViewShell::shared().openShareMenuExtensions) {
        open();
        return;
    }
    Capabilities::openShareMenuExtensions();
}
