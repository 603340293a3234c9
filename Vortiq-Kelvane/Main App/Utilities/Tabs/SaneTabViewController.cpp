#include "Utilities/Tabs/SaneTabViewController.h"

#include "Utilities/Categories/Colorising.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXSharedModern/Segues/Storyboard.h"
#include "QLXSharedModern/UI/DisableableLabel.h"
#include "QLXSharedModern/UI/UIConstants.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace {

QColor tabGrey(double white) { return QColor::fromRgbF(float(white), float(white), float(white), 1.0f); }

} // namespace

// --- SaneTabViewItem -----------------------------------------------------------------------

SaneTabViewItemPtr SaneTabViewItem::tabViewItemWithLabel(const QString &label, const QImage &image,
                                                         const QString &storyboardName, const QString &toolTip)
{
    return std::make_shared<SaneTabViewItem>(label, image, storyboardName, toolTip);
}

SaneTabViewItem::SaneTabViewItem(const QString &label, const QImage &image, const QString &storyboardName,
                                 const QString &toolTip)
    : m_label(label)
    , m_toolTip(toolTip)
    , m_storyboardName(storyboardName)
{
    QImage sized = image;
    if (!sized.isNull() && sized.height() >= kMaximumImageSize)
        sized = sized.scaled(kMaximumImageSize, kMaximumImageSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_image = Colorising::coloredWith(sized, imageTint());
    m_selectedImage = Colorising::coloredWith(sized, selectedImageTint());
    try {
        const std::shared_ptr<StoryboardScene> scene =
            Storyboard::storyboardWithName(storyboardName)->instantiateInitialController();
        m_controller = std::dynamic_pointer_cast<ViewController>(scene);
    } catch (const plat::Exception &) {
        m_controller.reset();
    }
}

SaneTabViewItem::~SaneTabViewItem()
{
    if (m_controller)
        m_controller->removeFromParentViewController();
}

QColor SaneTabViewItem::imageTint() { return tabGrey(0.27); }

QColor SaneTabViewItem::selectedImageTint() { return QColor::fromRgbF(0.09f, 0.5f, 0.98f, 1.0f); }

// --- SaneTabViewController -----------------------------------------------------------------

const QString SaneTabViewController::kLastSelectedTabKey = QStringLiteral("lastSelectedTab");
const QString SaneTabViewController::kTabViewItemsKey = QStringLiteral("tabViewItems");

// Tells the controller when its view's window becomes or stops being the
// active window.
class SaneTabFocusWatcher : public QObject
{
public:
    SaneTabFocusWatcher(SaneTabViewController *controller, QWidget *view)
        : QObject(view)
        , m_controller(controller)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
            && watched->isWidgetType()) {
            auto *view = static_cast<QWidget *>(parent());
            // Every window while the view has none, else only its own.
            if (!view->window() || view->window() == view || watched == view->window())
                m_controller->redrawWhenWindowFocusChanges();
        }
        return false;
    }

private:
    SaneTabViewController *m_controller;
};

SaneTabViewController::SaneTabViewController() = default;

SaneTabViewController::~SaneTabViewController() { delete m_focusWatcher.data(); }

QString SaneTabViewController::sceneClassName() const { return QStringLiteral("SaneTabViewController"); }

void SaneTabViewController::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("saneTabViewRootView"));
    setView(root);
    m_toolbarView = SaneTabToolbarView::viewWithTabViewController(
        std::static_pointer_cast<SaneTabViewController>(shared_from_this()));
    m_toolbarView->setObjectName(QStringLiteral("saneTabToolbarView"));
    m_containerView = new QWidget;
    m_containerView->setObjectName(QStringLiteral("saneTabContainerView"));
    m_containerView->setMinimumHeight(kMinimumContentHeight);
    auto *content = new QVBoxLayout(m_containerView);
    content->setContentsMargins(0, 0, 0, 0);
    auto *scroller = new QScrollArea;
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    content->addWidget(scroller);
    auto *rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);
    rootLayout->addWidget(m_toolbarView);
    rootLayout->addWidget(m_containerView, 1);
    // The tabs' controllers become this controller's children.
    for (const std::shared_ptr<ViewController> &child : std::vector(childViewControllers())) {
        if (child->isViewLoaded())
            child->view()->setParent(nullptr);
        child->removeFromParentViewController();
    }
    for (const SaneTabViewItemPtr &item : m_tabViewItems)
        if (item->controller())
            addChildViewController(item->controller());
    selectLastUsedTab();
}

void SaneTabViewController::setupConstraints()
{
    // The layout above pins the toolbar to the top, leading and trailing
    // edges and the content area beneath it to the other three.
}

void SaneTabViewController::viewWillAppear()
{
    BaseViewController::viewWillAppear();
    if (!m_focusWatcher)
        m_focusWatcher = new SaneTabFocusWatcher(this, view());
    redrawWhenWindowFocusChanges();
}

void SaneTabViewController::viewDidDisappear()
{
    BaseViewController::viewDidDisappear();
    delete m_focusWatcher.data();
}

void SaneTabViewController::setTabViewItems(const std::vector<SaneTabViewItemPtr> &items)
{
    willChange(kTabViewItemsKey);
    m_tabViewItems = items;
    for (const SaneTabViewItemPtr &item : m_tabViewItems)
        if (item->controller())
            item->controller()->setRepresentedObject(representedObject());
    if (isViewLoaded()) {
        for (const SaneTabViewItemPtr &item : m_tabViewItems)
            if (item->controller() && !item->controller()->parentViewController())
                addChildViewController(item->controller());
        if (m_selectedTabViewItem
            && std::find(m_tabViewItems.begin(), m_tabViewItems.end(), m_selectedTabViewItem) == m_tabViewItems.end())
            m_selectedTabViewItem.reset();
    }
    didChange(kTabViewItemsKey);
    if (isViewLoaded() && !m_selectedTabViewItem)
        selectLastUsedTab();
}

void SaneTabViewController::setRepresentedObject(const QVariant &object)
{
    BaseViewController::setRepresentedObject(object);
    for (const SaneTabViewItemPtr &item : m_tabViewItems)
        if (item->controller())
            item->controller()->setRepresentedObject(object);
    if (m_toolbarView)
        m_toolbarView->representedObjectChanged();
}

plat::Observable *SaneTabViewController::representedObservable() const
{
    return plat::Observable::observableFromValue(representedObject());
}

void SaneTabViewController::selectTabByIndex(quint64 index)
{
    view();
    if (index >= m_tabViewItems.size())
        return;
    switchToTabViewItem(m_tabViewItems[size_t(index)]);
}

void SaneTabViewController::switchToTabViewItem(const SaneTabViewItemPtr &item)
{
    if (!item || item == m_selectedTabViewItem)
        return;
    view();
    if (const std::shared_ptr<ViewController> &controller = item->controller()) {
        QWidget *content = controller->view();
        content->setAutoFillBackground(true);
        QPalette palette = content->palette();
        palette.setColor(QPalette::Window, UIConstants::windowBackgroundColor());
        content->setPalette(palette);
        // One tab's content at a time fills the content area; it scrolls
        // when the window is smaller than the tab.
        auto *scroller = m_containerView->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
        if (QWidget *old = scroller->takeWidget()) {
            old->hide();
            old->setParent(m_containerView);
        }
        scroller->setWidget(content);
        content->show();
        ++m_contentSwitchCount;
    }
    m_selectedTabViewItem = item;
    saveLastUsedTab();
    if (m_toolbarView)
        m_toolbarView->selectTabWithTabViewItem(item);
}

void SaneTabViewController::saneTabSelected(const SaneTabViewItemPtr &item) { switchToTabViewItem(item); }

void SaneTabViewController::saveLastUsedTab()
{
    if (!m_selectedTabViewItem)
        return;
    plat::UserDefaults &defaults = plat::UserDefaults::standardUserDefaults();
    defaults.setObject(m_selectedTabViewItem->label(), kLastSelectedTabKey);
    defaults.synchronize();
}

void SaneTabViewController::selectLastUsedTab()
{
    const QString stored = plat::UserDefaults::standardUserDefaults().stringForKey(kLastSelectedTabKey);
    if (!stored.isNull())
        for (const SaneTabViewItemPtr &item : m_tabViewItems)
            if (item->label() == stored) {
                switchToTabViewItem(item);
                return;
            }
    selectTabByIndex(0);
}

void SaneTabViewController::redrawWhenWindowFocusChanges()
{
    if (m_toolbarView)
        m_toolbarView->setNeedsDisplayRecursive();
}

// --- SaneTabToolbarButton ------------------------------------------------------------------

SaneTabToolbarButton::SaneTabToolbarButton(const SaneTabViewItemPtr &item, QWidget *parent)
    : SaneTabToolbarButtonCell(parent)
    , m_tabViewItem(item)
{
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    if (item) {
        setIconSize(item->image().size().isEmpty() ? iconSize() : item->image().size());
        setIcon(QPixmap::fromImage(item->image()));
        setText(item->label());
        setToolTip(item->toolTip());
    }
}

SaneTabToolbarButton *SaneTabToolbarButton::buttonWithAssociatedTabViewItem(const SaneTabViewItemPtr &item)
{
    return new SaneTabToolbarButton(item);
}

void SaneTabToolbarButton::setState(bool on)
{
    setChecked(on);
    if (const SaneTabViewItemPtr item = tabViewItem())
        setIcon(QPixmap::fromImage(on ? item->selectedImage() : item->image()));
}

void SaneTabToolbarButton::nextCheckState()
{
    // A push-on/push-off button: a click toggles it (the toolbar turns the
    // selected one back on).
    setState(!isChecked());
}

QSize SaneTabToolbarButton::sizeHint() const
{
    const QSize platform = SaneTabToolbarButtonCell::sizeHint();
    return QSize(platform.width() + int(UIConstants::kStandardSpacing), platform.height());
}

// --- SaneTabToolbarView --------------------------------------------------------------------

SaneTabToolbarView *SaneTabToolbarView::viewWithTabViewController(
    const std::shared_ptr<SaneTabViewController> &controller)
{
    return new SaneTabToolbarView(controller);
}

SaneTabToolbarView::SaneTabToolbarView(const std::shared_ptr<SaneTabViewController> &controller, QWidget *parent)
    : QWidget(parent)
    , m_tabViewController(controller)
    , m_alive(std::make_shared<bool>(true))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 0);
    column->setSpacing(4);
    m_titleLabel = new DisableableLabel;
    m_titleLabel->setObjectName(QStringLiteral("saneTabTitleLabel"));
    m_titleLabel->setAlignment(Qt::AlignHCenter);
    QFont bold = m_titleLabel->font();
    bold.setBold(true);
    m_titleLabel->setFont(bold);
    m_titleLabel->setToolTip(QCoreApplication::translate("SaneTabToolbarView", "The name of the selected preset."));
    column->addWidget(m_titleLabel);
    m_buttonsView = new QWidget;
    m_buttonsView->setObjectName(QStringLiteral("saneTabButtonsView"));
    auto *row = new QHBoxLayout(m_buttonsView);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    column->addWidget(m_buttonsView, 0, Qt::AlignHCenter);
    column->addSpacing(1);
    setupTabsFromTabViewController();
    representedObjectChanged();
    // The buttons follow the tab list, rebuilt on the main queue.
    const std::weak_ptr<bool> alive = m_alive;
    if (controller)
        m_itemsToken = controller->observe(SaneTabViewController::kTabViewItemsKey, {},
                                           [this, alive](const plat::KeyValueChange &) {
                                               // Selections wait for the rebuild.
                                               m_setupComplete = false;
                                               Serializer::asyncOnMain([this, alive] {
                                                   if (const auto live = alive.lock(); live && *live)
                                                       setupTabsFromTabViewController();
                                               });
                                           });
}

SaneTabToolbarView::~SaneTabToolbarView()
{
    *m_alive = false;
    m_itemsToken.cancel();
    m_nameToken.cancel();
}

void SaneTabToolbarView::representedObjectChanged()
{
    m_nameToken.cancel();
    const std::shared_ptr<SaneTabViewController> controller = m_tabViewController.lock();
    plat::Observable *observable = controller ? controller->representedObservable() : nullptr;
    const auto show = [this](plat::Observable *represented) {
        if (represented) {
            m_titleLabel->setText(represented->valueForKey(QStringLiteral("name")).toString());
            m_titleLabel->setEnabled(true);
        } else {
            m_titleLabel->setText(QCoreApplication::translate("SaneTabToolbarView", "No preset selected"));
            m_titleLabel->setEnabled(false);
        }
    };
    show(observable);
    if (!observable)
        return;
    const std::weak_ptr<bool> alive = m_alive;
    const std::weak_ptr<SaneTabViewController> weakController = m_tabViewController;
    m_nameToken = observable->observe(QStringLiteral("name"), plat::ObservingOption::New,
                                      [alive, weakController, show](const plat::KeyValueChange &) {
                                          Serializer::asyncOnMain([alive, weakController, show] {
                                              const auto live = alive.lock();
                                              const auto controller = weakController.lock();
                                              if (live && *live && controller)
                                                  show(controller->representedObservable());
                                          });
                                      });
}

void SaneTabToolbarView::setupTabsFromTabViewController()
{
    m_setupComplete = false;
    removeAllButtons();
    if (const std::shared_ptr<SaneTabViewController> controller = m_tabViewController.lock())
        for (const SaneTabViewItemPtr &item : controller->tabViewItems()) {
            SaneTabToolbarButton *button = SaneTabToolbarButton::buttonWithAssociatedTabViewItem(item);
            connect(button, &QAbstractButton::clicked, this, [this, button] { buttonClicked(button); });
            m_buttons.push_back(button);
            m_buttonsView->layout()->addWidget(button);
        }
    layOutButtons();
    updateGeometry();
    update();
    m_setupComplete = true;
    // The selected tab's button is on again.
    if (const std::shared_ptr<SaneTabViewController> controller = m_tabViewController.lock())
        if (SaneTabToolbarButton *selected = toolbarButtonForTabViewItem(controller->selectedTabViewItem())) {
            selected->setState(true);
            m_selectedToolbarButton = selected;
        }
}

void SaneTabToolbarView::layOutButtons()
{
    // One row, no space between the buttons, aligned on their baselines (the
    // buttons share one height).
    int height = 0;
    for (SaneTabToolbarButton *button : m_buttons)
        height = std::max(height, button->sizeHint().height());
    for (SaneTabToolbarButton *button : m_buttons)
        button->setFixedSize(button->sizeHint().width(), height);
}

void SaneTabToolbarView::removeAllButtons()
{
    for (SaneTabToolbarButton *button : m_buttons) {
        m_buttonsView->layout()->removeWidget(button);
        button->hide();
        button->deleteLater();
    }
    m_buttons.clear();
    m_selectedToolbarButton.clear();
}

SaneTabToolbarButton *SaneTabToolbarView::toolbarButtonForTabViewItem(const SaneTabViewItemPtr &item) const
{
    for (SaneTabToolbarButton *button : m_buttons)
        if (button->tabViewItem() == item)
            return button;
    return nullptr;
}

void SaneTabToolbarView::buttonClicked(QObject *sender)
{
    if (auto *button = dynamic_cast<SaneTabToolbarButton *>(sender))
        selectTabWithTabViewItem(button->tabViewItem());
}

void SaneTabToolbarView::selectTabWithTabViewItem(const SaneTabViewItemPtr &item)
{
    if (!m_setupComplete) {
        // Retried once the rebuild has finished.
        const std::weak_ptr<bool> alive = m_alive;
        Serializer::asyncOnMain([this, alive, item] {
            if (const auto live = alive.lock(); live && *live)
                selectTabWithTabViewItem(item);
        });
        return;
    }
    SaneTabToolbarButton *chosen = toolbarButtonForTabViewItem(item);
    if (chosen && chosen == m_selectedToolbarButton) {
        chosen->setState(true);
        return;
    }
    m_selectedToolbarButton.clear();
    for (SaneTabToolbarButton *button : m_buttons)
        button->setState(button == chosen);
    m_selectedToolbarButton = chosen;
    if (const std::shared_ptr<SaneTabViewController> controller = m_tabViewController.lock())
        controller->saneTabSelected(item);
}

void SaneTabToolbarView::setNeedsDisplayRecursive()
{
    update();
    for (SaneTabToolbarButton *button : m_buttons)
        button->update();
}

QColor SaneTabToolbarView::backgroundColor(bool mainWindow) { return tabGrey(mainWindow ? 0.88 : 0.96); }

QColor SaneTabToolbarView::bottomLineColor(bool mainWindow) { return tabGrey(mainWindow ? 0.69 : 0.81); }

bool SaneTabToolbarView::isInMainWindow() const { return window() && window()->isActiveWindow(); }

QSize SaneTabToolbarView::sizeHint() const
{
    int width = 0;
    int tallest = 0;
    for (SaneTabToolbarButton *button : m_buttons) {
        width += button->sizeHint().width();
        tallest = std::max(tallest, button->sizeHint().height());
    }
    return QSize(width, tallest + m_titleLabel->sizeHint().height() + 6);
}

void SaneTabToolbarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool mainWindow = isInMainWindow();
    painter.fillRect(rect(), backgroundColor(mainWindow));
    painter.setPen(QPen(bottomLineColor(mainWindow), 1.0));
    const double y = height() - 0.5;
    painter.drawLine(QPointF(0, y), QPointF(width(), y));
}

void SaneTabToolbarView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        setNeedsDisplayRecursive();
}
