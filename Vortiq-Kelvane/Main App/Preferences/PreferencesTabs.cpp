#include "Preferences/PreferencesTabs.h"

#include "Preferences/VortiqKelvanePreferences.h"

#include "Platform/Foundation/UserDefaults.h"
#include "QLXSharedModern/AppKit/AutoLayoutAdditions.h"
#include "QLXSharedModern/AppKit/LayoutAdditions.h"
#include "QLXSharedModern/UI/UIConstants.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTabWidget>

const QString kLastSelectedPreferencesTab = QStringLiteral("lastSelectedPreferencesTab");

namespace {

plat::UserDefaults &storeOr(plat::UserDefaults *defaults)
{
    return defaults ? *defaults : plat::UserDefaults::standardUserDefaults();
}

LayoutConstraintPtr relate(QWidget *view, LayoutAttribute attribute, LayoutRelation relation, QWidget *other,
                           LayoutAttribute otherAttribute, double constant = 0)
{
    return LayoutConstraint::constraintWithItem(view, attribute, relation, other, otherAttribute, 1.0, constant);
}

} // namespace

// --- BasePreferencesTabController ------------------------------------------------

BasePreferencesTabController::BasePreferencesTabController() = default;
BasePreferencesTabController::~BasePreferencesTabController() = default;

QString BasePreferencesTabController::sceneClassName() const { return QStringLiteral("BasePreferencesTabController"); }

void BasePreferencesTabController::viewDidAppear()
{
    QWidget *page = view();
    LayoutAdditions::setupViewForAutoLayout(page);
    if (QWidget *container = page->parentWidget()) {
        if (!m_stupidConstraints.empty())
            LayoutConstraint::deactivateConstraints(m_stupidConstraints);
        using A = LayoutAttribute;
        using R = LayoutRelation;
        LayoutConstraintList made {relate(page, A::Top, R::Equal, container, A::Top),
                                   relate(page, A::Bottom, R::Equal, container, A::Bottom)};
        if (pinToSuperviewEdges()) {
            made.push_back(relate(page, A::Leading, R::Equal, container, A::Leading));
            made.push_back(relate(page, A::Trailing, R::Equal, container, A::Trailing));
        } else {
            made.push_back(relate(page, A::CenterX, R::Equal, container, A::CenterX));
            made.push_back(relate(page, A::Leading, R::GreaterThanOrEqual, container, A::Leading));
            made.push_back(relate(page, A::Trailing, R::LessThanOrEqual, container, A::Trailing));
        }
        m_stupidConstraints = made;
        LayoutConstraint::activateConstraints(m_stupidConstraints);
    }
    // No field of the page holds the keyboard focus when it appears.
    if (QWidget *focused = page->focusWidget(); focused && page->isAncestorOf(focused))
        focused->clearFocus();
    if (QWidget *window = page->window(); window && window->focusWidget() && page->isAncestorOf(window->focusWidget()))
        window->focusWidget()->clearFocus();
}

// --- PreferencesTabViewController ------------------------------------------------

PreferencesTabViewController::PreferencesTabViewController(std::vector<TabViewItem> items, plat::UserDefaults *defaults)
    : m_items(std::move(items))
    , m_defaults(storeOr(defaults))
{}

PreferencesTabViewController::~PreferencesTabViewController() = default;

QString PreferencesTabViewController::sceneClassName() const { return QStringLiteral("PreferencesTabViewController"); }

void PreferencesTabViewController::loadView()
{
    auto *tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("preferencesTabView"));
    m_tabView = tabs;
    setView(tabs);
}

void PreferencesTabViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    QTabWidget *tabs = m_tabView.data();
    tabs->setFixedWidth(kTabViewWidth);
    for (const TabViewItem &item : m_items) {
        // Each tab holds a container; the page sits in it and places itself
        // with constraints when it appears.
        auto *container = new QWidget;
        container->setObjectName(item.identifier);
        if (item.page) {
            addChildViewController(item.page);
            item.page->view()->setParent(container);
        }
        tabs->addTab(container, item.label);
    }
    const QString last = m_defaults.stringForKey(kLastSelectedPreferencesTab);
    if (const int index = indexOfIdentifier(last); index >= 0)
        tabs->setCurrentIndex(index);
    QObject::connect(tabs, &QTabWidget::currentChanged, tabs,
                     [this](int index) { tabViewDidSelectTabViewItem(index); });
}

int PreferencesTabViewController::indexOfIdentifier(const QString &identifier) const
{
    if (identifier.isEmpty())
        return -1;
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].identifier == identifier)
            return int(i);
    return -1;
}

void PreferencesTabViewController::switchToTabWithIdentifier(const QString &identifier)
{
    view();
    if (const int index = indexOfIdentifier(identifier); index >= 0)
        m_tabView->setCurrentIndex(index);
}

QString PreferencesTabViewController::selectedTabIdentifier() const
{
    if (!m_tabView)
        return {};
    const int index = m_tabView->currentIndex();
    return index >= 0 && std::size_t(index) < m_items.size() ? m_items[std::size_t(index)].identifier : QString();
}

void PreferencesTabViewController::tabViewDidSelectTabViewItem(int index)
{
    if (index < 0 || std::size_t(index) >= m_items.size())
        return;
    m_defaults.setObject(m_items[std::size_t(index)].identifier, kLastSelectedPreferencesTab);
    m_defaults.synchronize();
}

// --- WarningsPreferencesTabController --------------------------------------------

WarningsPreferencesTabController::WarningsPreferencesTabController(plat::UserDefaults *defaults)
    : m_defaults(storeOr(defaults))
{}

WarningsPreferencesTabController::~WarningsPreferencesTabController() = default;

QString WarningsPreferencesTabController::sceneClassName() const
{
    return QStringLiteral("WarningsPreferencesTabController");
}

QCheckBox *WarningsPreferencesTabController::makeBox(const QString &title, const QString &dontShowKey)
{
    auto *box = new QCheckBox(title, view());
    box->setObjectName(dontShowKey);
    QObject::connect(box, &QCheckBox::toggled, box,
                     [this, dontShowKey](bool on) { m_defaults.setBool(!on, dontShowKey); });
    return box;
}

void WarningsPreferencesTabController::loadView()
{
    setView(new QWidget);
    m_alertsHeading = new QLabel(QObject::tr("Show these alerts again:"), view());
    QFont bold = m_alertsHeading->font();
    bold.setBold(true);
    m_alertsHeading->setFont(bold);
    m_accessibility = makeBox(QObject::tr("Accessibility warning"), kDontShowAccessibilityWarning);
    m_recordingWhileEncoding = makeBox(QObject::tr("Warning when recording while encoding"),
                                       kDontShowRecordingWhileEncodingWarning);
    m_abortOrRetake = makeBox(QObject::tr("Confirmation before aborting or retaking a recording"),
                              kDontShowAbortOrRetakeRecordingWarning);
    refresh();
}

void WarningsPreferencesTabController::refresh()
{
    const std::pair<QCheckBox *, QString> boxes[] = {
        {m_accessibility.data(), kDontShowAccessibilityWarning},
        {m_recordingWhileEncoding.data(), kDontShowRecordingWhileEncodingWarning},
        {m_abortOrRetake.data(), kDontShowAbortOrRetakeRecordingWarning},
    };
    for (const auto &[box, key] : boxes) {
        const QSignalBlocker quiet(box);
        box->setChecked(!m_defaults.boolForKey(key));
    }
}

void WarningsPreferencesTabController::viewWillAppear()
{
    BasePreferencesTabController::viewWillAppear();
    // A warning silenced from its alert since the page was last shown.
    refresh();
}

void WarningsPreferencesTabController::setupConstraints()
{
    using A = LayoutAttribute;
    using R = LayoutRelation;
    const double s = UIConstants::standardSpacing();
    const double i = UIConstants::standardInset();
    QWidget *heading = m_alertsHeading.data();
    QWidget *boxes[] = {m_accessibility.data(), m_recordingWhileEncoding.data(), m_abortOrRetake.data()};
    AutoLayoutAdditions::autoPinViewsToSuperviewEdge({heading}, A::Leading, i);
    LayoutConstraintList made {
        relate(boxes[0], A::Leading, R::Equal, heading, A::Leading, UIConstants::controlIndent()),
        relate(boxes[1], A::Leading, R::Equal, boxes[0], A::Leading),
        relate(boxes[2], A::Leading, R::Equal, boxes[1], A::Leading)};
    for (QWidget *box : boxes)
        made.push_back(LayoutConstraint::constraintWithItem(box, A::Height, R::Equal, nullptr, A::NotAnAttribute, 1.0,
                                                            box->sizeHint().height()));
    LayoutConstraint::activateConstraints(made);
    AutoLayoutAdditions::autoPinViewsToSuperviewEdge({boxes[0], boxes[1], boxes[2]}, A::Trailing, i);
    AutoLayoutAdditions::autoVerticallyLayoutViewInSuperviewWithSpacing({heading, boxes[0], boxes[1], boxes[2]}, s, i,
                                                                        i);
    BasePreferencesTabController::setupConstraints();
}
