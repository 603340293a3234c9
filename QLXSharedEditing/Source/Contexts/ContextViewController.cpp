#include "QLXSharedEditing/Source/Contexts/ContextViewController.h"

#include "QLXSharedEditing/Source/Contexts/QLXHUDViewDark.h"
#include "QLXSharedEditing/Source/Model/Project.h"

#include "Platform/Foundation/Observable.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

ContextViewController::ContextViewController() = default;

ContextViewController::~ContextViewController() = default;

void ContextViewController::setModelObjects(const ModelObjects &objects)
{
    m_modelObjects = objects;
    m_contentIsArray = true;
}

void ContextViewController::setModelObject(const ModelObject &object)
{
    m_modelObjects = object ? ModelObjects {object} : ModelObjects {};
    m_contentIsArray = false;
}

std::optional<ContextViewController::ModelObjects> ContextViewController::modelObjectsAsArray() const
{
    if (!m_contentIsArray)
        return std::nullopt;
    return m_modelObjects;
}

ContextViewController::ModelObject ContextViewController::modelObjectAsSingleObject() const
{
    return m_modelObjects.empty() ? nullptr : m_modelObjects.front();
}

bool ContextViewController::startEditingInContext(plat::ErrorPtr *) { return true; }

void ContextViewController::goingAway() {}

bool ContextViewController::canCancelOperation(QObject *, QString *cancellationMessage)
{
    if (cancellationMessage)
        cancellationMessage->clear();
    return true;
}

void ContextViewController::presentHandlerError(const plat::ErrorPtr &error) const
{
    if (!error)
        return;
    if (m_errorPresenter)
        m_errorPresenter(error);
    else
        Project::presentError(error);
}

void ContextViewController::okButton()
{
    const auto handler = feedbackHandler();
    if (!handler)
        return;
    plat::ErrorPtr error;
    if (!handler->contextFeedbackOKButtonPressed(this, &error))
        presentHandlerError(error);
}

void ContextViewController::cancelButton()
{
    const auto handler = feedbackHandler();
    if (!handler)
        return;
    plat::ErrorPtr error;
    if (!handler->contextFeedbackCancelButtonPressed(this, &error))
        presentHandlerError(error);
}

void ContextViewController::loadView()
{
    auto *panel = new QLXHUDViewDark();
    m_panelLayout = new QVBoxLayout(panel);
    m_panelLayout->setContentsMargins(12, 10, 12, 10);
    m_panelLayout->setSpacing(8);
    setView(panel);
}

void ContextViewController::addButtonRow()
{
    if (!m_panelLayout)
        return;
    auto *row = new QHBoxLayout();
    row->addStretch(1);
    m_cancelButton = new QPushButton(QObject::tr("Cancel"));
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_okButton = new QPushButton(QObject::tr("OK"));
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setDefault(true);
    row->addWidget(m_cancelButton);
    row->addWidget(m_okButton);
    m_panelLayout->addLayout(row);
    const std::weak_ptr<ViewController> weakSelf = weak_from_this();
    QObject::connect(m_okButton, &QPushButton::clicked, m_okButton, [weakSelf] {
        if (const auto self = std::static_pointer_cast<ContextViewController>(weakSelf.lock()))
            self->okButton();
    });
    QObject::connect(m_cancelButton, &QPushButton::clicked, m_cancelButton, [weakSelf] {
        if (const auto self = std::static_pointer_cast<ContextViewController>(weakSelf.lock()))
            self->cancelButton();
    });
    if (auto *dark = qobject_cast<QLXHUDViewDark *>(view()))
        dark->becomeDarkRecursively(dark);
}
