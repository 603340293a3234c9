#include "QLXSharedEditing/Source/Contexts/ChangeTransitionDurationContext.h"

#include "QLXSharedEditing/Source/Geometry/NumberFormatter.h"
#include "QLXSharedEditing/Source/Geometry/ZephroGeometryUtils.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include "QLXSharedModern/BlackWindow/Views/BlackViews.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <cmath>

ChangeTransitionDurationContext::ChangeTransitionDurationContext()
    : m_transitionDuration(TransitionSegment::lastCustomTransitionDuration())
{
    setTitle(QStringLiteral("ChangeTransitionDurationContext"));
}

ChangeTransitionDurationContext::~ChangeTransitionDurationContext() = default;

std::shared_ptr<ChangeTransitionDurationContext> ChangeTransitionDurationContext::context()
{
    return std::shared_ptr<ChangeTransitionDurationContext>(new ChangeTransitionDurationContext());
}

void ChangeTransitionDurationContext::loadView()
{
    ContextViewController::loadView();
    auto *row = new QHBoxLayout();
    m_durationTextField = new QLineEdit();
    m_durationTextField->setObjectName(QStringLiteral("durationTextField"));
    row->addWidget(new QLabel(QCoreApplication::translate("ChangeTransitionDurationContext", "Duration:")));
    row->addWidget(m_durationTextField, 1);
    row->addWidget(new QLabel(QCoreApplication::translate("ChangeTransitionDurationContext", "seconds")));
    panelLayout()->addLayout(row);
    m_buttonUnderlay = new BlackBoxView();
    m_buttonUnderlay->setIndentOnTop(false, true, false);
    panelLayout()->addWidget(m_buttonUnderlay);
    addButtonRow();
    m_formatter = ZephroGeometryUtils::getSecondsFormatter();
    QObject::connect(m_durationTextField, &QLineEdit::editingFinished, m_durationTextField,
                     [this] { textShouldEndEditing(); });
    showDuration();
}

void ChangeTransitionDurationContext::setTransitionDuration(double seconds)
{
    m_transitionDuration = seconds;
    showDuration();
}

void ChangeTransitionDurationContext::showDuration()
{
    if (m_durationTextField && m_formatter)
        m_durationTextField->setText(m_formatter->stringForObjectValue(m_transitionDuration));
}

std::optional<double> ChangeTransitionDurationContext::typedDuration() const
{
    if (!m_durationTextField || !m_formatter)
        return std::nullopt;
    const QString text = m_durationTextField->text().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<double> value = m_formatter->getObjectValue(text);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return std::max(*value, kMinimumDurationSeconds);
}

bool ChangeTransitionDurationContext::startEditingInContext(plat::ErrorPtr *error)
{
    view();
    if (m_durationTextField) {
        m_durationTextField->setFocus(Qt::OtherFocusReason);
        m_durationTextField->selectAll();
    }
    return ContextViewController::startEditingInContext(error);
}

bool ChangeTransitionDurationContext::textShouldEndEditing()
{
    if (!typedDuration())
        showDuration();
    return true;
}

bool ChangeTransitionDurationContext::windowMakesItselfFirstResponder() { return textShouldEndEditing(); }

void ChangeTransitionDurationContext::okButton()
{
    if (!windowMakesItselfFirstResponder())
        return;
    if (const std::optional<double> typed = typedDuration())
        m_transitionDuration = *typed;
    showDuration();
    TransitionSegment::setLastCustomTransitionDuration(m_transitionDuration);
    ContextViewController::okButton();
}
