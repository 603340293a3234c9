#include "QLXSharedEditing/Source/Properties2/XIBDisclosableSectionViewController.h"

#include "QLXSharedEditing/Source/Properties2/XIBPropertiesPanelViewController.h"

#include "QLXSharedModern/BlackWindow/BlackWindow.h"
#include "QLXSharedModern/BlackWindow/Cells/BlackDisclosureCell.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

#include <QtCore/QPropertyAnimation>
#include <QtCore/QVariantAnimation>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

XIBDisclosableSectionViewController::XIBDisclosableSectionViewController() = default;

XIBDisclosableSectionViewController::~XIBDisclosableSectionViewController() = default;

std::shared_ptr<XIBDisclosableSectionViewController> XIBDisclosableSectionViewController::sectionWithChildController(
    const std::shared_ptr<XIBSectionController> &child, const QString &heading,
    const std::shared_ptr<XIBPropertiesPanelViewController> &panel)
{
    auto wrapper = std::make_shared<XIBDisclosableSectionViewController>();
    wrapper->m_heading = heading;
    wrapper->m_childController = child;
    wrapper->m_parentPanel = panel;
    child->setParentWrapper(wrapper);
    child->loadView();
    return wrapper;
}

std::shared_ptr<BoundPropertiesPanelViewController> XIBDisclosableSectionViewController::parentBindingController() const
{
    return parentPanel();
}

void XIBDisclosableSectionViewController::loadViewSetupUIControls()
{
    QWidget *root = view();
    // The wrapper stacks its header over the section instead of a grid.
    delete root->layout();
    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("noHUD.sectionHeader"));
    header->setFixedHeight(kHeaderHeight);
    header->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(8);
    m_disclosureButton = new QPushButton;
    m_disclosureButton->setFixedSize(kHeaderHeight, kHeaderHeight);
    m_disclosureButton->setFocusPolicy(Qt::NoFocus);
    m_disclosureCell = new BlackDisclosureCell(m_disclosureButton);
    m_headingField = new QLabel(m_heading);
    if (!QLXWindowTheme::disabled())
        m_headingField->setStyleSheet(
            QStringLiteral("color: %1").arg(QLXWindowTheme::theme()->textColor().name(QColor::HexArgb)));
    row->addWidget(m_disclosureButton);
    row->addWidget(m_headingField, 1);
    column->addWidget(header);

    const std::weak_ptr<XIBSectionController> weakSelf = weak_from_this();
    QObject::connect(m_disclosureButton, &QPushButton::clicked, m_disclosureButton, [weakSelf] {
        if (const auto self = std::static_pointer_cast<XIBDisclosableSectionViewController>(weakSelf.lock()))
            self->toggleDisclosure();
    });
    if (m_childController) {
        QWidget *section = m_childController->view();
        column->addWidget(section);
        BlackWindow::convertControlsToDarkHUD(section);
    }
}

void XIBDisclosableSectionViewController::sectionIsBeingShownAgain()
{
    XIBSectionController::sectionIsBeingShownAgain();
    if (m_childController)
        m_childController->sectionIsBeingShownAgain();
}

void XIBDisclosableSectionViewController::toggleDisclosure()
{
    if (!m_childController || (m_animation && m_animation->state() == QAbstractAnimation::Running))
        return;
    QWidget *section = m_childController->view();
    const bool collapsing = !m_collapsed;
    const int fullHeight = section->sizeHint().height();
    delete m_animation;
    m_animation = new QPropertyAnimation(section, "maximumHeight");
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    m_animation->setDuration(250);
    m_animation->setStartValue(collapsing ? std::max(section->height(), fullHeight) : 0);
    m_animation->setEndValue(collapsing ? 0 : fullHeight);
    auto *rotation = new QVariantAnimation(m_animation);
    const double open = BlackDisclosureCell::kOpenRotation;
    rotation->setStartValue(collapsing ? open : 0.0);
    rotation->setEndValue(collapsing ? 0.0 : open);
    BlackDisclosureCell *cell = m_disclosureCell;
    QPushButton *button = m_disclosureButton;
    QObject::connect(rotation, &QVariantAnimation::valueChanged, m_disclosureButton, [cell, button](const QVariant &v) {
        cell->setDisclosureRotation(v.toDouble());
        button->update();
    });
    const std::weak_ptr<XIBSectionController> weakSelf = weak_from_this();
    QObject::connect(
        m_animation, &QAbstractAnimation::finished, m_disclosureButton, [weakSelf, collapsing, cell, button] {
            if (const auto self = std::static_pointer_cast<XIBDisclosableSectionViewController>(weakSelf.lock()))
                self->finishDisclosure(collapsing);
            cell->setDisclosureRotation(collapsing ? 0.0 : BlackDisclosureCell::kOpenRotation);
            button->update();
        });
    rotation->setDuration(250);
    rotation->start(QAbstractAnimation::DeleteWhenStopped);
    m_animation->start();
}

void XIBDisclosableSectionViewController::finishDisclosure(bool collapsed)
{
    m_collapsed = collapsed;
    if (!collapsed && m_childController)
        m_childController->view()->setMaximumHeight(QWIDGETSIZE_MAX);
}
