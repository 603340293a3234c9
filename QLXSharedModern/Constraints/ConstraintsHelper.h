#pragma once
// Describes the layout of a container in visual-format strings
// ("H:|-[label]-|", "V:|-8-[first][second]") against a dictionary of named
// views, mixed with ready-made constraints, and installs the result on the
// container in one step.
//
// Strings are queued and converted only when constraints are needed
// (addConstraintsToView(), constraintsCopy(), haveHeightConstraintFor()), so
// views may be registered, also under automatic names, after the strings
// that mention them. A string that cannot be converted is logged as an
// error and stays queued; the others still apply.
//
// Names are made safe by three literal replacements in this order: spaces
// removed, "&" made "_", "." removed ("a b.c&d" becomes "abc_d"). Every key
// the helper stores is a safe name; strings mention views by safe names.
//
// Programming errors throw plat::Exception with the names "InvalidName",
// "InvalidController", "ConsistencyProblem", "CantFindView", "BadView" and
// "BadSafeName"; callers do not catch them.
//
// Threads: the main thread, like the views it names. No lock.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Constraints/LayoutConstraint.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QtWidgets/QWidget>
class ViewController;

class QLXSHAREDMODERN_EXPORT ConstraintsHelper
{
public:
    using ViewDictionary = QMap<QString, QPointer<QWidget>>;
    using ControllerList = std::vector<std::shared_ptr<ViewController>>;
    using NamingBlock = std::function<QString(const std::shared_ptr<ViewController> &controller)>;
    using SpacingBlock = std::function<std::int32_t(QWidget *view, const QString &name)>;

    ConstraintsHelper();
    // Every entry stored under the safe form of its key; metrics kept as given.
    ConstraintsHelper(const ViewDictionary &views, const std::optional<QVariantMap> &metrics);
    explicit ConstraintsHelper(const ViewDictionary &views);
    virtual ~ConstraintsHelper();
    ConstraintsHelper(const ConstraintsHelper &) = delete;
    ConstraintsHelper &operator=(const ConstraintsHelper &) = delete;

    // --- Class operations ----------------------------------------------------
    // The constraints of one visual-format string (no options, no priority of
    // our own). A malformed string or unknown name throws
    // LayoutConstraint::kInvalidVisualFormatException.
    static LayoutConstraintList constraintsWithAsciiArt(const QString &format, const ViewDictionary &views);
    static LayoutConstraintList constraintsWithAsciiArt(const QString &format, const ViewDictionary &views,
                                                        const std::optional<QVariantMap> &metrics);
    // Name to view for the controllers, named by the block (names as given).
    static ViewDictionary constructViewDictionaryUsingViewControllers(const ControllerList &controllers,
                                                                      const NamingBlock &namingBlock);
    static QString safeVariantOfNameStatic(const QString &name);

    // --- Queue and held constraints ------------------------------------------
    // Both lists emptied; views and metrics stay.
    void clearConstraints();
    QString safeVariantOfName(const QString &name) const { return safeVariantOfNameStatic(name); }
    void addConstraint(const QString &format);
    // The string made from the format and arguments, queued.
    template <typename... Args> void addConstraintFormat(const char *format, const Args &...args)
    {
        addConstraint(plat::format(format, args...));
    }
    LayoutConstraintList addLayoutConstraints(const LayoutConstraintList &constraints);
    LayoutConstraintPtr addLayoutConstraint(const LayoutConstraintPtr &constraint);

    // --- Views ----------------------------------------------------------------
    void addViewIntoDictionary(QWidget *view, const QString &name);
    QWidget *lookupViewInDictionary(const QString &name) const;
    // The key of this very view; nullopt when it is not stored.
    std::optional<QString> lookupNameOfView(const QWidget *view) const;
    QString automaticNameForView(QWidget *view);
    QString createSafeNameForView(QWidget *view);
    // The dictionary's values, in the dictionary's order.
    QList<QWidget *> views() const;

    // --- Layout strings --------------------------------------------------------
    // Queues "|-0-[name]-0-|" for each controller's view.
    void makeAllViewsFillAvailableHorizontalSpace(const ControllerList &controllers);
    // Queues stackControllersVerticallyArt(controllers).
    void makeAllViewsStackVeritcallyFromBottom(const ControllerList &controllers);
    // "V:[last]…[second][first]-0-|": the first controller's view on the
    // superview's bottom, each later one directly above.
    QString stackControllersVerticallyArt(const ControllerList &controllers) const;
    // The views in reverse order, joined by "-(>=0)-" (block below 1) or
    // "-n-"; no orientation and no superview edges.
    QString stackViewsUsingAutoNamingArt(const QList<QWidget *> &views, const SpacingBlock &spacingBlock);
    QString stackViewsUsingAutoNamingArt(const QList<QWidget *> &views, std::int32_t spacing);
    QString stackViewsUsingAutoNamingArt(const QList<QWidget *> &views);

    // --- Converting and installing ---------------------------------------------
    // Converts the queue; strings that fail stay queued (logged).
    void processDeferredConstraints();
    // Converts, adds every held constraint to the container, and answers the
    // live list of held constraints.
    LayoutConstraintList &addConstraintsToView(QWidget *container);
    LayoutConstraintList constraintsCopy();
    // view.centerY == superview.centerY x 1 + offset, held.
    void positionViewToMidOfSuperview(QWidget *view);
    void positionViewToMidOfSuperview(QWidget *view, std::int32_t verticalOffset);
    // Registered views switched to constraints with their own constraints
    // removed; the container loses placeholder constraints and those about
    // registered views.
    void setupRegisteredViewsForAutoLayoutAndRemoveConstraints(QWidget *container);
    bool haveHeightConstraintFor(const QWidget *view);

    // "%ld constraints, with views: %@" (held constraints, the dictionary).
    QString description() const;

    // --- Accessors -------------------------------------------------------------
    const ViewDictionary &viewDictionary() const { return m_viewDictionary; }
    void setViewDictionary(const ViewDictionary &views) { m_viewDictionary = views; }
    const std::optional<QVariantMap> &metrics() const { return m_metrics; }
    void setMetrics(const std::optional<QVariantMap> &metrics) { m_metrics = metrics; }
    const QStringList &deferredConstraintStrings() const { return m_deferredConstraintStrings; }
    void setDeferredConstraintStrings(const QStringList &strings) { m_deferredConstraintStrings = strings; }
    LayoutConstraintList &mutableConstraints() { return m_mutableConstraints; }
    void setMutableConstraints(const LayoutConstraintList &constraints) { m_mutableConstraints = constraints; }
    quint64 adjustControlSizesTo() const { return m_adjustControlSizesTo; }
    void setAdjustControlSizesTo(quint64 size) { m_adjustControlSizesTo = size; }

protected:
    // The conversion processDeferredConstraints() uses; subclasses may change it.
    virtual LayoutConstraintList convertAsciiArt(const QString &format, const ViewDictionary &views,
                                                 const std::optional<QVariantMap> &metrics);

private:
    QString dictionaryText() const;

    ViewDictionary m_viewDictionary;
    std::optional<QVariantMap> m_metrics;
    QStringList m_deferredConstraintStrings;
    LayoutConstraintList m_mutableConstraints;
    quint64 m_adjustControlSizesTo = 0;
};
