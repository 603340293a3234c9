#pragma once
// The preferences window's tab view and the base of its pages.
//
// PreferencesTabViewController shows its pages as tabs 800 points wide. It
// reopens the page selected last (its identifier is kept in the setting
// "lastSelectedPreferencesTab", written to disk at each selection), and the
// application opens a page by identifier. An identifier that names no page
// (a stale setting, an unknown request) changes nothing.
//
// BasePreferencesTabController fits its page into the tab each time the page
// appears: pinned on all four edges when pinToSuperviewEdges() answers true,
// else top and bottom pinned and centred across, never wider than the tab.
// The constraints of the previous appearance are removed first, and no field
// of the page keeps the keyboard focus.
//
// WarningsPreferencesTabController lets the user switch the warnings he
// silenced back on: each check box shows the inverse of its "don't show"
// setting.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include "QLXSharedModern/Constraints/LayoutConstraint.h"
#include "QLXSharedModern/ViewControllers/BaseViewController.h"

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <memory>
#include <vector>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTabWidget>

namespace plat {
class UserDefaults;
}

VORTIQKELVANEAPP_EXPORT extern const QString kLastSelectedPreferencesTab; // "lastSelectedPreferencesTab"

class VORTIQKELVANEAPP_EXPORT BasePreferencesTabController : public BaseViewController
{
public:
    BasePreferencesTabController();
    ~BasePreferencesTabController() override;

    QString sceneClassName() const override;
    void viewDidAppear() override;

    // True: the page fills its tab. A class-wide answer; pages override it.
    virtual bool pinToSuperviewEdges() const { return false; }

    const LayoutConstraintList &stupidConstraints() const { return m_stupidConstraints; }
    void setStupidConstraints(const LayoutConstraintList &constraints) { m_stupidConstraints = constraints; }

private:
    LayoutConstraintList m_stupidConstraints;
};

class VORTIQKELVANEAPP_EXPORT PreferencesTabViewController : public ViewController
{
public:
    struct TabViewItem
    {
        QString identifier;
        QString label;
        std::shared_ptr<ViewController> page;
    };

    static constexpr int kTabViewWidth = 800;

    // `defaults`: the settings store that keeps the last selection (the
    // standard store when null); it must outlive the controller.
    explicit PreferencesTabViewController(std::vector<TabViewItem> items, plat::UserDefaults *defaults = nullptr);
    ~PreferencesTabViewController() override;

    QString sceneClassName() const override;
    void loadView() override;
    void viewDidLoad() override;

    void switchToTabWithIdentifier(const QString &identifier);
    QString selectedTabIdentifier() const;
    const std::vector<TabViewItem> &tabViewItems() const { return m_items; }
    QTabWidget *tabView() const { return m_tabView.data(); }

private:
    int indexOfIdentifier(const QString &identifier) const;
    void tabViewDidSelectTabViewItem(int index);

    std::vector<TabViewItem> m_items;
    plat::UserDefaults &m_defaults;
    QPointer<QTabWidget> m_tabView;
};

class VORTIQKELVANEAPP_EXPORT WarningsPreferencesTabController : public BasePreferencesTabController
{
public:
    explicit WarningsPreferencesTabController(plat::UserDefaults *defaults = nullptr);
    ~WarningsPreferencesTabController() override;

    QString sceneClassName() const override;
    void loadView() override;
    void viewWillAppear() override;
    void setupConstraints() override;

    QLabel *alertsHeading() const { return m_alertsHeading.data(); }
    QCheckBox *showAccessibilityWarningCheckbox() const { return m_accessibility.data(); }
    QCheckBox *showRecordingWhileEncodingWarningCheckbox() const { return m_recordingWhileEncoding.data(); }
    QCheckBox *showAbortOrRetakeRecordingCheckbox() const { return m_abortOrRetake.data(); }

private:
    QCheckBox *makeBox(const QString &title, const QString &dontShowKey);
    void refresh();

    plat::UserDefaults &m_defaults;
    QPointer<QLabel> m_alertsHeading;
    QPointer<QCheckBox> m_accessibility;
    QPointer<QCheckBox> m_recordingWhileEncoding;
    QPointer<QCheckBox> m_abortOrRetake;
};
