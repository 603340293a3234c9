#include "Preferences/SoftwareUpdatePreferencesTabController.h"

#include "Support/SoftwareUpdater.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "QLXSharedModern/AppKit/AutoLayoutAdditions.h"
#include "QLXSharedModern/UI/UIConstants.h"

#include <QtCore/QLocale>

SoftwareUpdatePreferencesTabController::SoftwareUpdatePreferencesTabController(
    QLXUpdateControllerClassic *updateController)
    : m_updateController(updateController
                             ? updateController
                             : dynamic_cast<QLXUpdateControllerClassic *>(&QLXUpdateController::updateController()))
{
    m_updateController->awakeFromNib();
}

SoftwareUpdatePreferencesTabController::~SoftwareUpdatePreferencesTabController()
{
    plat::NotificationCenter::removeObserver(m_finishedToken);
}

QString SoftwareUpdatePreferencesTabController::sceneClassName() const
{
    return QStringLiteral("SoftwareUpdatePreferencesTabController");
}

void SoftwareUpdatePreferencesTabController::loadView()
{
    auto *page = new QWidget;
    setView(page);
    SoftwareUpdater *updater = m_updateController->updater();
    m_checkForUpdates = new QCheckBox(QObject::tr("Check for updates automatically (once a day)"), page);
    m_checkNow = new QPushButton(QObject::tr("Check Now"), page);
    m_checkForBeta = new QCheckBox(QObject::tr("Include beta versions"), page);
    m_includeProfile = new QCheckBox(QObject::tr("Send the system's description with each check"), page);
    m_lastCheck = new QLabel(QObject::tr("Last check:"), page);
    m_lastCheckMessage = new QLabel(page);
    QObject::connect(m_checkForUpdates.data(), &QCheckBox::toggled, page,
                     [updater](bool on) { updater->setAutomaticallyChecksForUpdates(on); });
    QObject::connect(m_checkForBeta.data(), &QCheckBox::toggled, page, [](bool on) {
        plat::UserDefaults::standardUserDefaults().setBool(on, QLXUpdateControllerClassic::kCheckForBetaUpdatesKey);
    });
    QObject::connect(m_includeProfile.data(), &QCheckBox::toggled, page,
                     [updater](bool on) { updater->setSendsSystemProfile(on); });
    QObject::connect(m_checkNow.data(), &QPushButton::clicked, page, [this] {
        m_updateController->visualCheckForUpdates();
        refresh();
    });
    m_finishedToken = plat::NotificationCenter::defaultCenter().addObserver(
        kSoftwareUpdaterDidFinishUpdateCycle, {}, [this](const plat::Notification &) { refresh(); });
    refresh();
}

void SoftwareUpdatePreferencesTabController::viewWillAppear()
{
    BasePreferencesTabController::viewWillAppear();
    refresh();
}

void SoftwareUpdatePreferencesTabController::refresh()
{
    SoftwareUpdater *updater = m_updateController->updater();
    for (const auto &[box, on] : {std::pair {m_checkForUpdates.data(), updater->automaticallyChecksForUpdates()},
                                  std::pair {m_checkForBeta.data(), m_updateController->checkForBetaUpdates()},
                                  std::pair {m_includeProfile.data(), updater->sendsSystemProfile()}}) {
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    }
    m_checkNow->setEnabled(!updater->updateInProgress());
    const std::optional<QDateTime> last = updater->lastUpdateCheckDate();
    const QString when = last ? QLocale().toString(last->toLocalTime(), QLocale::ShortFormat) : QObject::tr("Never");
    m_lastCheckMessage->setText(updater->lastCheckMessage().isEmpty()
                                    ? when
                                    : QStringLiteral("%1 — %2").arg(when, updater->lastCheckMessage()));
}

void SoftwareUpdatePreferencesTabController::setupConstraints()
{
    using A = LayoutAttribute;
    using R = LayoutRelation;
    const double s = UIConstants::standardSpacing();
    const double i = UIConstants::standardInset();
    QWidget *updates = m_checkForUpdates.data();
    QWidget *beta = m_checkForBeta.data();
    QWidget *profile = m_includeProfile.data();
    QWidget *last = m_lastCheck.data();
    QWidget *message = m_lastCheckMessage.data();
    QWidget *now = m_checkNow.data();
    const auto make = [](QWidget *a, A attribute, R relation, QWidget *b, A other, double constant = 0) {
        return LayoutConstraint::constraintWithItem(a, attribute, relation, b, other, 1.0, constant);
    };
    AutoLayoutAdditions::autoVerticallyLayoutViewInSuperviewWithSpacing({updates, beta, profile, last}, s, i, i);
    AutoLayoutAdditions::autoPinViewsToSuperviewEdge({updates, beta, profile}, A::Leading, i);
    LayoutConstraint::activateConstraints({
        make(last, A::Leading, R::Equal, profile, A::Leading, i),
        make(message, A::Baseline, R::Equal, last, A::Baseline),
        make(message, A::Leading, R::Equal, last, A::Trailing, s),
        make(beta, A::Trailing, R::Equal, updates, A::Trailing),
        make(profile, A::Trailing, R::Equal, updates, A::Trailing),
        make(now, A::Baseline, R::Equal, updates, A::Baseline),
        make(now, A::Trailing, R::Equal, view(), A::Trailing, -i),
        make(now, A::Leading, R::Equal, updates, A::Trailing, i),
    });
    BasePreferencesTabController::setupConstraints();
}
