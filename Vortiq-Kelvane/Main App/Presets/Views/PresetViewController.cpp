#include "Presets/Views/PresetViewController.h"

#include "Presets/Preset.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXSharedModern/UI/UIConstants.h"

#include "Platform/Foundation/PropertyTable.h"

#include <QtCore/QEvent>
#include <QtCore/QPropertyAnimation>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QWidget>

namespace {

const char *const kWarningOpenProperty = "vkWarningOpen";

// Turns the view's show and hide events into the controller's appear and
// disappear calls.
class PresetViewVisibilityWatcher : public QObject
{
public:
    PresetViewVisibilityWatcher(PresetViewController *controller, std::weak_ptr<bool> alive, QObject *parent)
        : QObject(parent)
        , m_controller(controller)
        , m_alive(std::move(alive))
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const auto live = m_alive.lock();
        if (watched != parent() || !live || !*live)
            return false;
        if (event->type() == QEvent::Show && !m_controller->isShown()) {
            m_controller->viewWillAppear();
            const std::weak_ptr<bool> alive = m_alive;
            PresetViewController *controller = m_controller;
            Serializer::asyncOnMain([controller, alive] {
                if (const auto live = alive.lock(); live && *live && controller->isShown())
                    controller->viewDidAppear();
            });
        } else if (event->type() == QEvent::Hide && m_controller->isShown()) {
            m_controller->viewWillDisappear();
        }
        return false;
    }

private:
    PresetViewController *m_controller;
    std::weak_ptr<bool> m_alive;
};

QGraphicsOpacityEffect *opacityEffectOf(QWidget *warning)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(warning->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(warning);
        effect->setOpacity(1.0);
        warning->setGraphicsEffect(effect);
    }
    return effect;
}

int openHeightOf(const QWidget *warning)
{
    const int forWidth = warning->width() > 0 ? warning->heightForWidth(warning->width()) : -1;
    return std::max(forWidth > 0 ? forWidth : warning->sizeHint().height(), 0);
}

} // namespace

PresetViewController::PresetViewController()
    : m_alive(std::make_shared<bool>(true))
{}

PresetViewController::~PresetViewController()
{
    *m_alive = false;
    m_warningObservations.clear();
    // The controls call into this controller: they go with it, also when the
    // view sits inside another (a tab of the advanced settings).
    if (isViewLoaded())
        delete view();
}

QString PresetViewController::sceneClassName() const { return QStringLiteral("PresetViewController"); }

const plat::PropertyTable *PresetViewController::propertyTable() const
{
    static const plat::PropertyTable table = [] {
        plat::PropertyTable t;
        t.add<PresetViewController>(QStringLiteral("representedObject"),
                                    [](const PresetViewController &c) { return c.representedObject(); });
        t.add<PresetViewController>(QStringLiteral("preset"),
                                    [](const PresetViewController &c) { return QVariant::fromValue(c.preset()); });
        return t;
    }();
    return &table;
}

QStringList PresetViewController::keyPathsForValuesAffectingValueForKey(const QString &key) const
{
    // Only "preset" depends on anything; subclasses announce their own
    // dependent keys themselves.
    if (key == QLatin1String("preset"))
        return {QStringLiteral("representedObject")};
    return {};
}

void PresetViewController::setRepresentedObject(const QVariant &object)
{
    willChange(QStringLiteral("representedObject"));
    BaseViewController::setRepresentedObject(object);
    m_preset = object.canConvert<PresetPtr>() ? object.value<PresetPtr>() : nullptr;
    m_presetController.setContent(m_preset);
    didChange(QStringLiteral("representedObject"));
}

void PresetViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    view()->installEventFilter(new PresetViewVisibilityWatcher(this, m_alive, view()));
}

void PresetViewController::viewWillAppear()
{
    m_shown = true;
    startWarningObservation();
    setNeedsUpdateConstraints();
}

void PresetViewController::viewDidAppear()
{
    // The first control takes the focus unless a control of the window has it.
    QWidget *window = view()->window();
    QWidget *focused = QApplication::focusWidget();
    if (focused && focused != window && window->isAncestorOf(focused))
        return;
    for (QWidget *next = view()->nextInFocusChain(); next && next != view(); next = next->nextInFocusChain()) {
        if (view()->isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus) && next->isEnabled()
            && next->isVisibleTo(view())) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void PresetViewController::viewWillDisappear()
{
    stopWarningObservation();
    m_shown = false;
}

void PresetViewController::startWarningObservation()
{
    stopWarningObservation();
    const std::weak_ptr<bool> alive = m_alive;
    for (const QString &keyPath : animationKeyPaths()) {
        m_warningObservations.push_back(m_presetController.observe(keyPath, [this, alive] {
            Serializer::asyncOnMain([this, alive] {
                if (const auto live = alive.lock(); live && *live)
                    setNeedsUpdateConstraints();
            });
        }));
    }
}

void PresetViewController::stopWarningObservation()
{
    for (const int id : m_warningObservations)
        m_presetController.removeObservation(id);
    m_warningObservations.clear();
}

void PresetViewController::closeWarningNow(QWidget *warning)
{
    if (!warning)
        return;
    opacityEffectOf(warning)->setOpacity(0.0);
    warning->setProperty(kWarningOpenProperty, false);
    closeWarningRoom(warning);
}

// A closed warning leaves its layout, and the spacing towards it goes with
// it: its neighbour takes its place.
void PresetViewController::closeWarningRoom(QWidget *warning)
{
    warning->setMaximumHeight(0);
    warning->resize(warning->width(), 0);
    warning->hide();
}

void PresetViewController::setWarningShown(QWidget *warning, bool shown)
{
    if (!warning)
        return;
    QGraphicsOpacityEffect *effect = opacityEffectOf(warning);
    const bool wasOpen = warning->property(kWarningOpenProperty).toBool();
    warning->setProperty(kWarningOpenProperty, shown);
    const QWidget *parent = warning->parentWidget();
    if (!m_shown || !parent || !parent->isVisible()) {
        effect->setOpacity(shown ? 1.0 : 0.0);
        if (shown) {
            warning->setMaximumHeight(QWIDGETSIZE_MAX);
            warning->show();
        } else {
            closeWarningRoom(warning);
        }
        return;
    }
    if (wasOpen == shown && qFuzzyCompare(effect->opacity(), shown ? 1.0 : 0.0))
        return;
    if (shown && warning->isHidden()) {
        warning->setMaximumHeight(0);
        warning->show();
    }
    const int openHeight = openHeightOf(warning);
    auto *fade = new QPropertyAnimation(effect, "opacity", warning);
    fade->setDuration(kWarningAnimationMs);
    fade->setEndValue(shown ? 1.0 : 0.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    auto *slide = new QPropertyAnimation(warning, "maximumHeight", warning);
    slide->setDuration(kWarningAnimationMs);
    slide->setStartValue(std::min(warning->height(), openHeight));
    slide->setEndValue(shown ? openHeight : 0);
    const QPointer<QWidget> guarded = warning;
    QObject::connect(slide, &QPropertyAnimation::finished, warning, [guarded, shown] {
        if (!guarded || guarded->property(kWarningOpenProperty).toBool() != shown)
            return; // another change came meanwhile
        if (shown)
            guarded->setMaximumHeight(QWIDGETSIZE_MAX);
        else
            closeWarningRoom(guarded);
    });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

double PresetViewController::warningTargetOpacity(const QWidget *warning)
{
    return warning && warning->property(kWarningOpenProperty).toBool() ? 1.0 : 0.0;
}

bool PresetViewController::warningIsOpen(const QWidget *warning)
{
    return warning && warning->property(kWarningOpenProperty).toBool();
}
