#pragma once
// One animated property inside a transaction: its key path, the identity it
// has inside the transaction (the targeted key path), start and end values,
// the value of the latest tick and the interpolator for the values' kind.
//
// Threads: every property is guarded by the animator's mutex; any thread.
#include "QLXSharedEditingExport.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <memory>
#include <mutex>

class PropertyInterpolator;
class PropertyInvocation;

class QLXSHAREDEDITING_EXPORT PresentationPropertyAnimator
{
public:
    // An animator with the interpolator of the start value's kind, or null
    // when that interpolator cannot blend the start or the end value. A start
    // value of a kind no interpolator knows throws the interpolator
    // factory's "DunnoHow" exception. The duration is not kept.
    static std::shared_ptr<PresentationPropertyAnimator> animatorForKeypath(const QString &keyPath,
                                                                            const QString &targettedKeyPath,
                                                                            const QVariant &startValue,
                                                                            const QVariant &endValue,
                                                                            double durationSeconds);

    PresentationPropertyAnimator(QString keyPath, QString targettedKeyPath, QVariant startValue, QVariant endValue,
                                 std::shared_ptr<PropertyInterpolator> interpolator);

    QString keyPath() const;
    QString targettedKeyPath() const;
    QVariant startValue() const;
    QVariant endValue() const;
    QVariant lastInterpolatedValue() const;
    std::shared_ptr<PropertyInterpolator> interpolator() const;

    // Both values; the last value goes back to the new start.
    void setStartValueAndEndValue(const QVariant &startValue, const QVariant &endValue);
    // The last value := the blend at that fraction (limited to 0...1).
    void storeInterpolationForPercent(double percent);
    // Answers a getter call with the last value, converted to the call's
    // return type by the interpolator.
    void setReturnValueOf(PropertyInvocation &invocation) const;

    // "Animator on <key path>".
    QString description() const;

private:
    mutable std::mutex m_mutex;
    QString m_keyPath;
    QString m_targettedKeyPath;
    QVariant m_startValue;
    QVariant m_endValue;
    QVariant m_lastInterpolatedValue;
    std::shared_ptr<PropertyInterpolator> m_interpolator;
};
