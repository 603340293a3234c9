#include "QLXShared/Source/Animators/PropertyAnimator.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaMethod>
#include <QtCore/QMetaObject>
#include <QtCore/QtDebug>

const QString kPropertyAnimatorAnimationFired = QStringLiteral("kPropertyAnimatorAnimationFired");

PropertyAnimator::PropertyAnimator()
{
    connect(this, &QAbstractAnimation::finished, this, [this] { animationDidEnd(); });
}

PropertyAnimator::~PropertyAnimator() = default;

std::shared_ptr<PropertyAnimator> PropertyAnimator::animateTarget(std::shared_ptr<QObject> target,
                                                                  const QByteArray &selector)
{
    auto animator = std::make_shared<PropertyAnimator>();
    animator->setSelector(selector, std::move(target));
    return animator;
}

bool PropertyAnimator::respondsTo(const QObject *object, const QByteArray &selector, bool withArgument)
{
    if (!object || selector.isEmpty())
        return false;
    const QByteArray signature = QMetaObject::normalizedSignature(
        (selector + (withArgument ? "(QVariant)" : "()")).constData());
    return object->metaObject()->indexOfMethod(signature.constData()) >= 0;
}

void PropertyAnimator::setSelector(const QByteArray &selector, std::shared_ptr<QObject> target)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (target != m_target)
        m_target = std::move(target);
    m_selector = selector;
}

void PropertyAnimator::setCompletionSelector(const QByteArray &selector, std::shared_ptr<QObject> target)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (target != m_completionTarget)
        m_completionTarget = std::move(target);
    m_completionSelector = selector;
}

std::shared_ptr<QObject> PropertyAnimator::target() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_target;
}

std::shared_ptr<QObject> PropertyAnimator::completionTarget() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_completionTarget;
}

void PropertyAnimator::setStartValue(float start, float end)
{
    m_start = start;
    m_end = end;
}

void PropertyAnimator::startAnimationFrom(float start, float end, float seconds)
{
    setStartValue(start, end);
    setCurrentProgress(0.0f);
    setDurationSeconds(seconds);
    m_selfWhileRunning = weak_from_this().lock();
    startAnimation();
}

void PropertyAnimator::progressChanged(float curveValue)
{
    std::shared_ptr<QObject> target;
    QByteArray selector;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        target = m_target;
        selector = m_selector;
    }
    if (!respondsTo(target.get(), selector, true)) {
        qWarning().noquote() << plat::format("Invalid animation: Target %@ doesn't recognise selector: %s",
                                             QString::fromLatin1(target ? target->metaObject()->className() : "(null)"),
                                             selector.constData());
        return;
    }
    const float value = m_start + (m_end - m_start) * curveValue;
    QMetaObject::invokeMethod(target.get(), selector.constData(), Qt::DirectConnection,
                              Q_ARG(QVariant, QVariant(value)));
    plat::NotificationCenter::defaultCenter().post(kPropertyAnimatorAnimationFired, target);
}

void PropertyAnimator::stopAnimation()
{
    CurvedAnimation::stopAnimation();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_target.reset();
        m_selector.clear();
        m_completionTarget.reset();
        m_completionSelector.clear();
    }
    m_selfWhileRunning.reset();
}

void PropertyAnimator::animationDidEnd()
{
    std::shared_ptr<QObject> target;
    QByteArray selector;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        target = m_completionTarget;
        selector = m_completionSelector;
    }
    if (respondsTo(target.get(), selector, false))
        QMetaObject::invokeMethod(target.get(), selector.constData(), Qt::DirectConnection);
    // Let go of ourselves once this signal has returned.
    if (m_selfWhileRunning)
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [keep = std::move(m_selfWhileRunning)]() mutable { keep.reset(); },
            Qt::QueuedConnection);
}
