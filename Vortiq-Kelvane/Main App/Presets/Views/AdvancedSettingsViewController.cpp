#include "Presets/Views/AdvancedSettingsViewController.h"

#include "Presets/Preset.h"
#include "Presets/Views/AdvancedAudioViewController.h"
#include "Presets/Views/AdvancedOutputViewController.h"
#include "Presets/Views/AdvancedSharingViewController.h"
#include "Presets/Views/AdvancedTimerViewController.h"
#include "Presets/Views/AdvancedVisualisationViewController.h"
#include "Presets/Views/AdvancedVideoViewController.h"
#include "Presets/Views/SimpleViewController.h"

#include "QLXSharedModern/Segues/Storyboard.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <mutex>

namespace {

QString settingsText(const char *text) { return QCoreApplication::translate("AdvancedSettingsViewController", text); }

template <class Controller> void registerTabStoryboard(const QString &name)
{
    const QString scene = QStringLiteral("initial");
    Storyboard::registerStoryboard(std::make_shared<Storyboard>(
        name, scene,
        QHash<QString, Storyboard::SceneFactory> {
            {scene, [] { return std::static_pointer_cast<StoryboardScene>(std::make_shared<Controller>()); }}}));
}

void registerTabStoryboards()
{
    static std::once_flag once;
    std::call_once(once, [] {
        registerTabStoryboard<AdvancedVideoViewController>(QStringLiteral("AdvancedVideoSettings"));
        registerTabStoryboard<AdvancedAudioViewController>(QStringLiteral("AdvancedAudioSettings"));
        registerTabStoryboard<AdvancedTimerViewController>(QStringLiteral("AdvancedTimerSettings"));
        registerTabStoryboard<AdvancedVisualisationViewController>(QStringLiteral("AdvancedVisualisationSettings"));
        registerTabStoryboard<AdvancedOutputViewController>(QStringLiteral("AdvancedOutputSettings"));
        registerTabStoryboard<AdvancedSharingViewController>(QStringLiteral("AdvancedSharingSettings"));
    });
}

} // namespace

AdvancedSettingsViewController::AdvancedSettingsViewController() { setTabViewItems(makeTabViewItems()); }

AdvancedSettingsViewController::~AdvancedSettingsViewController() = default;

QString AdvancedSettingsViewController::sceneClassName() const
{
    return QStringLiteral("AdvancedSettingsViewController");
}

plat::Observable *AdvancedSettingsViewController::representedObservable() const
{
    return representedObject().value<std::shared_ptr<Preset>>().get();
}

std::vector<SaneTabViewItemPtr> AdvancedSettingsViewController::makeTabViewItems()
{
    registerTabStoryboards();
    const struct
    {
        const char *label;
        const char *image;
        const char *storyboard;
        const char *toolTip;
    } rows[] = {
        {"Video", "TabIconVideo", "AdvancedVideoSettings", "Configure video that will be recorded."},
        {"Audio", "TabIconAudio", "AdvancedAudioSettings", "Configure audio that will be recorded."},
        {"Timer", "TabIconTimer", "AdvancedTimerSettings", "Configure when the recording should start and stop."},
        {"Visuals", "TabIconVisualisation", "AdvancedVisualisationSettings",
         "Configure what should be shown in the recording."},
        {"Output", "TabIconOutput", "AdvancedOutputSettings",
         "Configure the output format and location of the recording."},
        {"Sharing", "TabIconSharing", "AdvancedSharingSettings",
         "Configure what should happen when the recording finishes."},
    };
    std::vector<SaneTabViewItemPtr> items;
    for (const auto &row : rows)
        items.push_back(SaneTabViewItem::tabViewItemWithLabel(
            settingsText(row.label), tabImageNamed(QString::fromLatin1(row.image)), QString::fromLatin1(row.storyboard),
            settingsText(row.toolTip)));
    return items;
}

QImage AdvancedSettingsViewController::tabImageNamed(const QString &name)
{
    // Black glyphs on a clear ground; the tab items tint them.
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::black);
    painter.setPen(QPen(Qt::black, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (name == QLatin1String("TabIconVideo")) {
        painter.drawRoundedRect(QRectF(6, 18, 36, 28), 4, 4);
        painter.drawPolygon(QPolygonF({QPointF(44, 32), QPointF(58, 20), QPointF(58, 44)}));
    } else if (name == QLatin1String("TabIconAudio")) {
        for (int i = 0; i < 6; ++i) {
            const double h = (i % 2 ? 40.0 : 20.0) + i * 2;
            painter.drawLine(QPointF(10 + i * 9, 32 - h / 2), QPointF(10 + i * 9, 32 + h / 2));
        }
    } else if (name == QLatin1String("TabIconTimer")) {
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(8, 8, 48, 48));
        painter.drawLine(QPointF(32, 32), QPointF(32, 16));
        painter.drawLine(QPointF(32, 32), QPointF(44, 38));
    } else if (name == QLatin1String("TabIconVisualisation")) {
        painter.drawEllipse(QRectF(6, 6, 30, 30));
        painter.drawPolygon(QPolygonF({QPointF(30, 30), QPointF(58, 40), QPointF(44, 44), QPointF(40, 58)}));
    } else if (name == QLatin1String("TabIconOutput")) {
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(10, 30, 44, 24));
        painter.drawLine(QPointF(32, 6), QPointF(32, 40));
        painter.drawLine(QPointF(22, 30), QPointF(32, 40));
        painter.drawLine(QPointF(42, 30), QPointF(32, 40));
    } else if (name == QLatin1String("TabIconSharing")) {
        painter.drawEllipse(QRectF(6, 24, 16, 16));
        painter.drawEllipse(QRectF(42, 6, 16, 16));
        painter.drawEllipse(QRectF(42, 42, 16, 16));
        painter.drawLine(QPointF(14, 32), QPointF(50, 14));
        painter.drawLine(QPointF(14, 32), QPointF(50, 50));
    } else {
        painter.end();
        return QImage();
    }
    painter.end();
    return image;
}

std::vector<std::shared_ptr<PresetViewController>> AdvancedSettingsViewController::tabs() const
{
    std::vector<std::shared_ptr<PresetViewController>> controllers;
    for (const SaneTabViewItemPtr &item : tabViewItems())
        if (auto controller = std::dynamic_pointer_cast<PresetViewController>(item->controller()))
            controllers.push_back(controller);
    return controllers;
}

std::shared_ptr<ViewController> makePresetSettingsForMode(unsigned mode)
{
    if (mode == 1)
        return std::make_shared<AdvancedSettingsViewController>();
    return std::make_shared<SimpleViewController>();
}
