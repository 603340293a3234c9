#pragma once
// The tab bar of the advanced settings, drawn by the application itself:
//
//   SaneTabViewItem        one tab: label, image (tinted dark grey), selected
//                          image (tinted blue), tool tip and the controller
//                          made from the tab's own storyboard;
//   SaneTabViewController  a toolbar on top and a content area below; hands
//                          its represented object to every tab's controller
//                          and remembers the last used tab ("lastSelectedTab",
//                          the tab's label) across launches;
//   SaneTabToolbarView     the represented object's name above a centred row
//                          of tab buttons, drawn lighter while its window is
//                          not the active one;
//   SaneTabToolbarButton   one tab button: image above title, on while its
//                          tab is selected (then showing the selected image).
//
// The toolbar rebuilds its buttons whenever the controller's tab list
// changes ("tabViewItems", observable); a selection asked for during a
// rebuild waits for it on the main queue.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include "Utilities/Tabs/SaneTabToolbarButtonCell.h"

#include "QLXSharedModern/ViewControllers/BaseViewController.h"

#include "Platform/Foundation/Observable.h"
#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

class DisableableLabel;
class SaneTabToolbarView;
class SaneTabViewController;

class VORTIQKELVANEAPP_EXPORT SaneTabViewItem
{
public:
    // Images this high or higher are shown at this size (square).
    static constexpr int kMaximumImageSize = 41;

    static std::shared_ptr<SaneTabViewItem> tabViewItemWithLabel(const QString &label, const QImage &image,
                                                                 const QString &storyboardName, const QString &toolTip);
    SaneTabViewItem(const QString &label, const QImage &image, const QString &storyboardName, const QString &toolTip);
    ~SaneTabViewItem();
    SaneTabViewItem(const SaneTabViewItem &) = delete;
    SaneTabViewItem &operator=(const SaneTabViewItem &) = delete;

    const QString &label() const { return m_label; }
    const QImage &image() const { return m_image; }
    const QImage &selectedImage() const { return m_selectedImage; }
    const QString &toolTip() const { return m_toolTip; }
    const QString &storyboardName() const { return m_storyboardName; }
    // The storyboard's initial controller; null when the storyboard is not
    // registered or has no initial view controller.
    const std::shared_ptr<ViewController> &controller() const { return m_controller; }

    // The tints of the two images.
    static QColor imageTint(); // white 0.27
    static QColor selectedImageTint(); // sRGB 0.09, 0.5, 0.98

private:
    QString m_label;
    QImage m_image;
    QImage m_selectedImage;
    QString m_toolTip;
    QString m_storyboardName;
    std::shared_ptr<ViewController> m_controller;
};

using SaneTabViewItemPtr = std::shared_ptr<SaneTabViewItem>;

class VORTIQKELVANEAPP_EXPORT SaneTabViewController : public BaseViewController, public plat::Observable
{
public:
    static const QString kLastSelectedTabKey; // "lastSelectedTab"
    static const QString kTabViewItemsKey; // "tabViewItems"
    static constexpr int kMinimumContentHeight = 25;

    SaneTabViewController();
    ~SaneTabViewController() override;

    QString sceneClassName() const override;
    void loadView() override;
    void setupConstraints() override;
    void viewWillAppear() override;
    void viewDidDisappear() override;

    const std::vector<SaneTabViewItemPtr> &tabViewItems() const { return m_tabViewItems; }
    void setTabViewItems(const std::vector<SaneTabViewItemPtr> &items);
    const SaneTabViewItemPtr &selectedTabViewItem() const { return m_selectedTabViewItem; }
    SaneTabToolbarView *toolbarView() const { return m_toolbarView.data(); }
    QWidget *containerView() const { return m_containerView.data(); }

    void setRepresentedObject(const QVariant &object) override;
    // The represented object as an observable one (its "name" is the
    // toolbar's title); null when it is none.
    virtual plat::Observable *representedObservable() const;
    // An index at or past the number of tabs is ignored.
    void selectTabByIndex(quint64 index);
    void switchToTabViewItem(const SaneTabViewItemPtr &item);
    // The toolbar asks for a tab.
    void saneTabSelected(const SaneTabViewItemPtr &item);
    void saveLastUsedTab();
    void selectLastUsedTab();
    // The window became or stopped being the active one.
    void redrawWhenWindowFocusChanges();
    // How many times a tab's content was put into the content area.
    int contentSwitchCount() const { return m_contentSwitchCount; }

private:
    friend class SaneTabFocusWatcher;
    std::vector<SaneTabViewItemPtr> m_tabViewItems;
    SaneTabViewItemPtr m_selectedTabViewItem;
    QPointer<SaneTabToolbarView> m_toolbarView;
    QPointer<QWidget> m_containerView;
    QPointer<QObject> m_focusWatcher;
    int m_contentSwitchCount = 0;
};

class VORTIQKELVANEAPP_EXPORT SaneTabToolbarButton : public SaneTabToolbarButtonCell
{
public:
    explicit SaneTabToolbarButton(const SaneTabViewItemPtr &item, QWidget *parent = nullptr);
    static SaneTabToolbarButton *buttonWithAssociatedTabViewItem(const SaneTabViewItemPtr &item);

    SaneTabViewItemPtr tabViewItem() const { return m_tabViewItem.lock(); }
    // On shows the selected image, off the plain one.
    void setState(bool on);
    bool state() const { return isChecked(); }
    // The platform size, 8 points wider.
    QSize sizeHint() const override;
    bool acceptsFirstResponder() const { return false; }

protected:
    void nextCheckState() override;

private:
    std::weak_ptr<SaneTabViewItem> m_tabViewItem;
};

class VORTIQKELVANEAPP_EXPORT SaneTabToolbarView : public QWidget
{
public:
    static SaneTabToolbarView *viewWithTabViewController(const std::shared_ptr<SaneTabViewController> &controller);
    explicit SaneTabToolbarView(const std::shared_ptr<SaneTabViewController> &controller, QWidget *parent = nullptr);
    ~SaneTabToolbarView() override;

    DisableableLabel *titleLabel() const { return m_titleLabel; }
    QWidget *buttonsView() const { return m_buttonsView; }
    const std::vector<SaneTabToolbarButton *> &buttons() const { return m_buttons; }
    SaneTabToolbarButton *selectedToolbarButton() const { return m_selectedToolbarButton.data(); }
    bool setupComplete() const { return m_setupComplete; }

    void setupTabsFromTabViewController();
    SaneTabToolbarButton *toolbarButtonForTabViewItem(const SaneTabViewItemPtr &item) const;
    void buttonClicked(QObject *sender);
    void selectTabWithTabViewItem(const SaneTabViewItemPtr &item);
    void removeAllButtons();
    void setNeedsDisplayRecursive();
    // The title follows the controller's represented object ("name").
    void representedObjectChanged();

    // The colours of the background and of the bottom line.
    static QColor backgroundColor(bool mainWindow); // white 0.88 / 0.96
    static QColor bottomLineColor(bool mainWindow); // white 0.69 / 0.81
    bool isInMainWindow() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void layOutButtons();

    std::weak_ptr<SaneTabViewController> m_tabViewController;
    DisableableLabel *m_titleLabel = nullptr;
    QWidget *m_buttonsView = nullptr;
    std::vector<SaneTabToolbarButton *> m_buttons;
    QPointer<SaneTabToolbarButton> m_selectedToolbarButton;
    bool m_setupComplete = false;
    plat::ObservationToken m_itemsToken;
    plat::ObservationToken m_nameToken;
    std::shared_ptr<bool> m_alive;
};
