#include "Presets/PresetsArrayController.h"

#include "Platform/Foundation/PropertyTable.h"

namespace {
void arrayControllerAnnounce(plat::Observable &object, const char *key)
{
    object.willChange(QString::fromLatin1(key));
    object.didChange(QString::fromLatin1(key));
}
} // namespace

std::shared_ptr<PresetsArrayController> PresetsArrayController::controllerForManager(PresetManager *manager)
{
    auto controller = std::make_shared<PresetsArrayController>();
    controller->m_manager = manager ? manager : &PresetManager::sharedManager();
    controller->m_manager->setDelegate(controller);
    for (const char *key : {"arrangedObjects", "selection", "selectionIndexes"})
        arrayControllerAnnounce(*controller, key);
    return controller;
}

std::vector<PresetPtr> PresetsArrayController::arrangedObjects() const { return m_manager->presets(); }

PresetPtr PresetsArrayController::selection() const { return m_manager->selectedPreset(); }

QList<qsizetype> PresetsArrayController::selectionIndexes() const
{
    const auto presets = m_manager->presets();
    const auto it = std::find(presets.begin(), presets.end(), m_manager->selectedPreset());
    if (it == presets.end())
        return {};
    return {static_cast<qsizetype>(it - presets.begin())};
}

bool PresetsArrayController::setSelectionIndexes(const QList<qsizetype> &indexes)
{
    const auto presets = m_manager->presets();
    if (indexes.isEmpty() || indexes.first() < 0 || indexes.first() >= static_cast<qsizetype>(presets.size()))
        return true;
    m_manager->setSelectedPreset(presets[static_cast<std::size_t>(indexes.first())]);
    return true;
}

void PresetsArrayController::presetManagerDidChangePresets(PresetManager &)
{
    arrayControllerAnnounce(*this, "arrangedObjects");
}

void PresetsArrayController::presetManagerDidChangeSelectedPreset(PresetManager &)
{
    arrayControllerAnnounce(*this, "selection");
    arrayControllerAnnounce(*this, "selectionIndexes");
}

const plat::PropertyTable *PresetsArrayController::propertyTable() const
{
    static const plat::PropertyTable table = [] {
        plat::PropertyTable t;
        t.add<PresetsArrayController>(QStringLiteral("selection"), [](const PresetsArrayController &c) {
            return QVariant::fromValue(plat::ObservablePtr(c.selection()));
        });
        return t;
    }();
    return &table;
}
