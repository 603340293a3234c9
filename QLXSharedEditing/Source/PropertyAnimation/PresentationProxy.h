#pragma once
// Stands in for a model object (its real object, held weakly) and animates
// changes of chosen properties of it. While the shared context has a
// current transaction, each change of an observed property becomes an
// animation in that transaction from the old to the new value, and reading
// the property through the proxy answers the animated value until the
// animation ends; the real object already holds the new value. Every other
// message goes on to the real object.
//
// A property changed twice before the transaction starts is animated once,
// from the second change's old value; a property changed while an earlier
// transaction still animates it continues from where that animation has got
// to, in the current transaction, and the earlier one lets it go.
//
// Posts kPresentationProxyAnimationValueChanged (object: the real object) on
// every animated value and kPresentationProxyAnimationCompleted when a
// transaction that animated it completes.
//
// Each proxy has an identifier of its own, so the animations of two proxies
// never share a targeted key path, even when an object is freed and another
// is made at the same address.
//
// Threads: the running animations are guarded by the proxy's mutex; changes
// are handled on the thread that makes them and notices are posted on the
// thread that ticks the transaction (the main thread). No lock is held while
// a transaction's handler, an observer or the real object is called.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/PropertyAnimation/PresentationPropertyAnimatorNotifications.h"

#include "Platform/Foundation/Observable.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <memory>
#include <mutex>

class PresentationPropertyAnimator;
class PresentationProxyObserverBridge;
class PropertyInvocation;

QLXSHAREDEDITING_EXPORT extern const QString kPresentationProxyAnimationValueChanged;
QLXSHAREDEDITING_EXPORT extern const QString kPresentationProxyAnimationCompleted;

class QLXSHAREDEDITING_EXPORT PresentationProxy : public plat::Observable,
                                                  public PresentationPropertyAnimatorNotifications,
                                                  public std::enable_shared_from_this<PresentationProxy>
{
public:
    using AnimatorPtr = std::shared_ptr<PresentationPropertyAnimator>;

    PresentationProxy(const std::shared_ptr<plat::Observable> &realObject, QSet<QString> properties);
    ~PresentationProxy() override;

    // A proxy that already observes the object.
    static std::shared_ptr<PresentationProxy> presentationProxyFor(const std::shared_ptr<plat::Observable> &realObject,
                                                                   const QSet<QString> &properties);

    std::shared_ptr<plat::Observable> realObject() const;
    QSet<QString> observedProperties() const;
    // Stops observing and forgets the object and every animation.
    void cleanUp();

    // "<proxy id>l-<property>": an animation's identity inside transactions.
    QString keyPathForTarget(const QString &propertyName) const;
    AnimatorPtr animatorFor(const QString &targettedKeyPath) const;

    // A change of an observed property of the real object (with old and new
    // values).
    void observeValueForChangeNotification(const plat::KeyValueChange &change);

    // Getters of animating properties are answered with the animated value;
    // every other message goes to the real object (false with *error when it
    // has no such key). With the object gone: logged, no answer (true).
    bool forwardInvocation(PropertyInvocation &invocation, plat::ErrorPtr *error = nullptr) const;
    QVariant valueForKey(const QString &key, plat::ErrorPtr *error = nullptr) const override;
    bool setValueForKey(const QVariant &value, const QString &key, plat::ErrorPtr *error = nullptr) override;
    bool validateValueForKey(QVariant &ioValue, const QString &key, plat::ErrorPtr *error = nullptr) const override;

    // The observed property whose getter the selector is: the name itself,
    // "is" or "get" followed by the capitalised name. Empty when none.
    QString isObservedGetAccessor(const QString &selectorName) const;
    static bool isGetAccessor(const QString &propertyName, const QString &selectorName);
    // Every word with its first letter in upper case and the rest in lower.
    static QString capitalizeFirstChar(const QString &text);

    void presentationAnimatorAnimatedValueChanged(const AnimatorPtr &animator) override;
    void presentationAnimatorCompleted(const AnimatorPtr &animator) override;
    void presentationTransactionCompleted(const std::shared_ptr<PropertyAnimationTransaction> &transaction) override;

private:
    void createAndAddNewAnimatorFor(const QString &propertyName, const QString &targettedKeyPath, const QVariant &from,
                                    const QVariant &to);

    const quint64 m_identifier;
    std::shared_ptr<PresentationProxyObserverBridge> m_bridge;

    mutable std::mutex m_mutex; // guards the three fields below
    std::weak_ptr<plat::Observable> m_realObject;
    QSet<QString> m_observedProperties;
    QHash<QString, AnimatorPtr> m_values;
};
