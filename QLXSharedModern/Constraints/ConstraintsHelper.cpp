#include "QLXSharedModern/Constraints/ConstraintsHelper.h"

#include "QLXSharedModern/AppKit/ControlSize.h"
#include "QLXSharedModern/AppKit/LayoutAdditions.h"
#include "QLXSharedModern/ViewControllers/ViewController.h"

#include "QLXShared/Source/Categories/StringAdditions.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Exception.h"

#include <QtCore/QHash>
#include <QtCore/QRandomGenerator>
#include <QtWidgets/QWidget>

namespace {

QHash<QString, QWidget *> plainViews(const ConstraintsHelper::ViewDictionary &views)
{
    QHash<QString, QWidget *> plain;
    for (auto it = views.constBegin(); it != views.constEnd(); ++it)
        plain.insert(it.key(), it.value().data());
    return plain;
}

QString viewText(const QWidget *view)
{
    if (!view)
        return QStringLiteral("(null)");
    return plat::format("<%s: %p %@>", view->metaObject()->className(), static_cast<const void *>(view),
                        view->objectName());
}

} // namespace

ConstraintsHelper::ConstraintsHelper() { clearConstraints(); }

ConstraintsHelper::ConstraintsHelper(const ViewDictionary &views, const std::optional<QVariantMap> &metrics)
    : ConstraintsHelper()
{
    ViewDictionary safe;
    for (auto it = views.constBegin(); it != views.constEnd(); ++it)
        safe.insert(safeVariantOfNameStatic(it.key()), it.value());
    m_viewDictionary = safe;
    m_metrics = metrics;
    clearConstraints();
}

ConstraintsHelper::ConstraintsHelper(const ViewDictionary &views)
    : ConstraintsHelper(views, std::nullopt)
{}

ConstraintsHelper::~ConstraintsHelper() = default;

LayoutConstraintList ConstraintsHelper::constraintsWithAsciiArt(const QString &format, const ViewDictionary &views)
{
    return constraintsWithAsciiArt(format, views, std::nullopt);
}

LayoutConstraintList ConstraintsHelper::constraintsWithAsciiArt(const QString &format, const ViewDictionary &views,
                                                                const std::optional<QVariantMap> &metrics)
{
    return LayoutConstraint::constraintsWithVisualFormat(format, metrics.value_or(QVariantMap()), plainViews(views));
}

ConstraintsHelper::ViewDictionary ConstraintsHelper::constructViewDictionaryUsingViewControllers(
    const ControllerList &controllers, const NamingBlock &namingBlock)
{
    ViewDictionary dictionary;
    for (const std::shared_ptr<ViewController> &controller : controllers) {
        const QString name = namingBlock ? namingBlock(controller) : QString();
        if (name.isNull())
            plat::Exception::raise(QStringLiteral("InvalidName"), "No name was returned for controller %@", controller);
        if (dictionary.contains(name)) {
            QStringList known;
            for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it)
                known.append(plat::format("%@ = %@", it.key(), viewText(it.value())));
            plat::Exception::raise(QStringLiteral("InvalidName"),
                                   "Name '%@' is already in use. Dictionary so far is %@", name, known);
        }
        QWidget *view = controller ? controller->view() : nullptr;
        if (!view)
            plat::Exception::raise(QStringLiteral("InvalidController"),
                                   "Cannot add view with name: %@. No view is returned by controller %@", name,
                                   controller);
        dictionary.insert(name, view);
    }
    return dictionary;
}

QString ConstraintsHelper::safeVariantOfNameStatic(const QString &name)
{
    QString safe = StringAdditions::stringByReplacing(name, QStringLiteral(" "), QString());
    safe = StringAdditions::stringByReplacing(safe, QStringLiteral("&"), QStringLiteral("_"));
    return StringAdditions::stringByReplacing(safe, QStringLiteral("."), QString());
}

void ConstraintsHelper::clearConstraints()
{
    m_deferredConstraintStrings = QStringList();
    m_mutableConstraints = LayoutConstraintList();
}

void ConstraintsHelper::addConstraint(const QString &format) { m_deferredConstraintStrings.append(format); }

LayoutConstraintList ConstraintsHelper::addLayoutConstraints(const LayoutConstraintList &constraints)
{
    LayoutConstraintList added;
    for (const LayoutConstraintPtr &constraint : constraints)
        added.push_back(addLayoutConstraint(constraint));
    return added;
}

LayoutConstraintPtr ConstraintsHelper::addLayoutConstraint(const LayoutConstraintPtr &constraint)
{
    m_mutableConstraints.push_back(constraint);
    return constraint;
}

void ConstraintsHelper::addViewIntoDictionary(QWidget *view, const QString &name)
{
    if (m_adjustControlSizesTo != 0 && ControlSize::isControl(view))
        ControlSize::setControlSize(view, m_adjustControlSizesTo);
    const QString safeName = safeVariantOfNameStatic(name);
    if (const auto existing = m_viewDictionary.constFind(safeName); existing != m_viewDictionary.constEnd())
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "View %@ with name %@ already exists in the dictionary",
               viewText(existing.value()), safeName);
    for (auto it = m_viewDictionary.constBegin(); it != m_viewDictionary.constEnd(); ++it) {
        if (it.value() == view) {
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync,
                   "The view %@ with name %@ is already installed into the dictionary, with name %@", viewText(view),
                   safeName, it.key());
            break;
        }
    }
    m_viewDictionary.insert(safeName, view);
}

QWidget *ConstraintsHelper::lookupViewInDictionary(const QString &name) const
{
    return m_viewDictionary.value(safeVariantOfNameStatic(name)).data();
}

std::optional<QString> ConstraintsHelper::lookupNameOfView(const QWidget *view) const
{
    for (auto it = m_viewDictionary.constBegin(); it != m_viewDictionary.constEnd(); ++it) {
        if (!it.value())
            plat::Exception::raise(QStringLiteral("ConsistencyProblem"),
                                   "Error - constraints helper has a nil view for %@. Views are: %@", it.key(),
                                   dictionaryText());
        if (it.value().data() == view)
            return it.key();
    }
    return std::nullopt;
}

QString ConstraintsHelper::automaticNameForView(QWidget *view)
{
    if (!view)
        plat::Exception::raise(QStringLiteral("BadView"), "Unable to create a safe name for an empty view");
    if (const std::optional<QString> name = lookupNameOfView(view))
        return *name;
    return createSafeNameForView(view);
}

QString ConstraintsHelper::createSafeNameForView(QWidget *view)
{
    QString name;
    do {
        const qint64 number = qint64(QRandomGenerator::global()->bounded(quint64(1) << 62));
        name = safeVariantOfNameStatic(plat::format("autoName_%ld", number));
    } while (m_viewDictionary.contains(name));
    if (name.isEmpty())
        plat::Exception::raise(QStringLiteral("BadSafeName"), "Unable to create a safe name for the view: %@",
                               viewText(view));
    addViewIntoDictionary(view, name);
    return name;
}

QList<QWidget *> ConstraintsHelper::views() const
{
    QList<QWidget *> values;
    for (const QPointer<QWidget> &view : m_viewDictionary)
        values.append(view.data());
    return values;
}

void ConstraintsHelper::makeAllViewsFillAvailableHorizontalSpace(const ControllerList &controllers)
{
    for (const std::shared_ptr<ViewController> &controller : controllers) {
        QWidget *view = controller ? controller->view() : nullptr;
        const std::optional<QString> name = lookupNameOfView(view);
        if (!name)
            plat::Exception::raise(
                QStringLiteral("CantFindView"),
                "Don't know the name of view %@. It's not in the view dictionary. We know of views: %@", viewText(view),
                dictionaryText());
        addConstraint(plat::format("|-0-[%@]-0-|", *name));
    }
}

void ConstraintsHelper::makeAllViewsStackVeritcallyFromBottom(const ControllerList &controllers)
{
    addConstraint(stackControllersVerticallyArt(controllers));
}

QString ConstraintsHelper::stackControllersVerticallyArt(const ControllerList &controllers) const
{
    QString art;
    for (const std::shared_ptr<ViewController> &controller : controllers) {
        QWidget *view = controller ? controller->view() : nullptr;
        const std::optional<QString> name = lookupNameOfView(view);
        if (!name)
            plat::Exception::raise(QStringLiteral("CantFindView"),
                                   "Don't know the name of view %@. It's not in the view dictionary", viewText(view));
        art = plat::format("[%@]", *name) + art;
    }
    return plat::format("V:%@-0-|", art);
}

QString ConstraintsHelper::stackViewsUsingAutoNamingArt(const QList<QWidget *> &views, const SpacingBlock &spacingBlock)
{
    QString art;
    for (QWidget *view : views) {
        const QString name = automaticNameForView(view);
        if (name.isNull())
            plat::Exception::raise(QStringLiteral("CantFindView"),
                                   "Don't know the name of view %@. It's not in the view dictionary", viewText(view));
        QString separator;
        if (!art.isEmpty()) {
            const std::int32_t spacing = spacingBlock ? spacingBlock(view, name) : 0;
            separator = spacing < 1 ? QStringLiteral("-(>=0)-") : plat::format("-%d-", spacing);
        }
        art = plat::format("[%@]", name) + separator + art;
    }
    return art;
}

QString ConstraintsHelper::stackViewsUsingAutoNamingArt(const QList<QWidget *> &views, std::int32_t spacing)
{
    return stackViewsUsingAutoNamingArt(views, [spacing](QWidget *, const QString &) { return spacing; });
}

QString ConstraintsHelper::stackViewsUsingAutoNamingArt(const QList<QWidget *> &views)
{
    return stackViewsUsingAutoNamingArt(views, 0);
}

LayoutConstraintList ConstraintsHelper::convertAsciiArt(const QString &format, const ViewDictionary &views,
                                                        const std::optional<QVariantMap> &metrics)
{
    return constraintsWithAsciiArt(format, views, metrics);
}

void ConstraintsHelper::processDeferredConstraints()
{
    if (m_deferredConstraintStrings.isEmpty())
        return;
    const QStringList queued = m_deferredConstraintStrings;
    for (const QString &format : queued) {
        try {
            const LayoutConstraintList converted = convertAsciiArt(format, m_viewDictionary, m_metrics);
            m_mutableConstraints.insert(m_mutableConstraints.end(), converted.begin(), converted.end());
            m_deferredConstraintStrings.removeOne(format);
        } catch (const std::exception &exception) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync,
                   "Couldn't convert constraint '%@' to a NSLayoutConstraint because %@", format,
                   QString::fromUtf8(exception.what()));
        }
    }
}

LayoutConstraintList &ConstraintsHelper::addConstraintsToView(QWidget *container)
{
    processDeferredConstraints();
    LayoutAdditions::addConstraints(container, m_mutableConstraints);
    return m_mutableConstraints;
}

LayoutConstraintList ConstraintsHelper::constraintsCopy()
{
    processDeferredConstraints();
    return m_mutableConstraints;
}

void ConstraintsHelper::positionViewToMidOfSuperview(QWidget *view) { positionViewToMidOfSuperview(view, 0); }

void ConstraintsHelper::positionViewToMidOfSuperview(QWidget *view, std::int32_t verticalOffset)
{
    QWidget *superview = view ? view->parentWidget() : nullptr;
    if (!superview)
        plat::Exception::raise(QStringLiteral("CantFindView"), "View %@ has no superview to be centred in",
                               viewText(view));
    addLayoutConstraint(LayoutConstraint::constraintWithItem(view, LayoutAttribute::CenterY, LayoutRelation::Equal,
                                                             superview, LayoutAttribute::CenterY, 1.0,
                                                             double(verticalOffset)));
}

void ConstraintsHelper::setupRegisteredViewsForAutoLayoutAndRemoveConstraints(QWidget *container)
{
    const QList<QWidget *> registered = views();
    for (QWidget *view : registered) {
        LayoutAdditions::setupViewForAutoLayout(view);
        LayoutAdditions::removeAllConstraints(view);
    }
    if (!container)
        return;
    const LayoutConstraintList held = LayoutAdditions::constraints(container).value_or(LayoutConstraintList());
    for (const LayoutConstraintPtr &constraint : held) {
        const bool aboutRegistered = registered.contains(constraint->firstItem())
                                     || registered.contains(constraint->secondItem());
        if (constraint->isPrototyping() || aboutRegistered)
            LayoutAdditions::removeConstraints(container, {constraint});
    }
}

bool ConstraintsHelper::haveHeightConstraintFor(const QWidget *view)
{
    processDeferredConstraints();
    for (const LayoutConstraintPtr &constraint : m_mutableConstraints) {
        if (constraint->firstItem() == view && constraint->firstAttribute() == LayoutAttribute::Height)
            return true;
    }
    return false;
}

QString ConstraintsHelper::description() const
{
    return plat::format("%ld constraints, with views: %@", qint64(m_mutableConstraints.size()), dictionaryText());
}

QString ConstraintsHelper::dictionaryText() const
{
    QStringList entries;
    for (auto it = m_viewDictionary.constBegin(); it != m_viewDictionary.constEnd(); ++it)
        entries.append(plat::format("%@ = %@", it.key(), viewText(it.value())));
    return plat::format("{%@}", entries.join(QStringLiteral("; ")));
}
