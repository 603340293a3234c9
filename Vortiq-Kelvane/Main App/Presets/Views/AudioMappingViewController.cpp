#include "Presets/Views/AudioMappingViewController.h"

#include "Presets/Capabilities.h"
#include "Presets/PresetAudioMapping.h"

#include "QLXShared/Source/Audio/ChannelLabel.h"
#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXSharedModern/UI/UIConstants.h"

#include "Platform/Foundation/DispatchQueue.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QScopeGuard>
#include <QtCore/QSignalBlocker>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace {
constexpr int kMappingSpacing = static_cast<int>(UIConstants::kStandardSpacing);
constexpr int kMappingInset = static_cast<int>(UIConstants::kStandardInset);
constexpr int kMappingControlWidth = 100;
} // namespace

// --- One row ------------------------------------------------------------------------------

AudioMappingChannelViewController::AudioMappingChannelViewController()
    : m_alive(std::make_shared<bool>(true))
{}

AudioMappingChannelViewController::~AudioMappingChannelViewController()
{
    *m_alive = false;
    m_tokens.clear();
}

QString AudioMappingChannelViewController::sceneClassName() const
{
    return QStringLiteral("AudioMappingChannelViewController");
}

void AudioMappingChannelViewController::loadView()
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(kMappingSpacing);
    m_mute = new QCheckBox;
    m_mute->setToolTip(QCoreApplication::translate("AudioMappingChannelViewController", "Mute"));
    m_label = new QLabel;
    m_volume = new QSlider(Qt::Horizontal);
    m_volume->setRange(0, kVolumeSteps * kMaximumVolume);
    m_volume->setFixedWidth(kMappingControlWidth);
    m_levels = new QProgressBar;
    m_levels->setRange(static_cast<int>(Capabilities::sharedCapabilities().minimumInputLevels()),
                       static_cast<int>(Capabilities::sharedCapabilities().maximumInputLevels()));
    m_levels->setTextVisible(false);
    m_levels->setFixedWidth(kMappingControlWidth);
    m_destination = new QComboBox;
    line->addWidget(m_mute, 0, Qt::AlignBaseline);
    line->addWidget(m_label, 0, Qt::AlignBaseline);
    line->addStretch(1);
    line->addWidget(m_volume, 0, Qt::AlignVCenter);
    line->addWidget(m_levels, 0, Qt::AlignVCenter);
    line->addWidget(m_destination);
    setView(row);

    QObject::connect(m_mute, &QCheckBox::toggled, row, [this](bool on) {
        if (m_channel)
            m_channel->setMuted(on);
    });
    QObject::connect(m_volume, &QSlider::valueChanged, row, [this](int position) {
        if (m_channel)
            m_channel->setVolume(float(position) / kVolumeSteps);
    });
    QObject::connect(m_destination, &QComboBox::activated, row, [this](int index) {
        if (!m_channel || index < 0)
            return;
        const auto choices = m_channel->destinationChannels();
        if (index < int(choices.size()))
            m_channel->setDestinationChannel(choices[std::size_t(index)]);
    });
    refresh();
}

void AudioMappingChannelViewController::setRepresentedObject(const QVariant &object)
{
    BaseViewController::setRepresentedObject(object);
    m_tokens.clear();
    m_channel = plat::objectFromVariant<PresetAudioMappingChannel>(object);
    if (m_channel) {
        const std::weak_ptr<bool> alive = m_alive;
        const auto onMain = [this, alive](bool levelOnly) {
            const auto run = [this, alive, levelOnly] {
                if (const auto live = alive.lock(); !live || !*live)
                    return;
                if (levelOnly)
                    refreshLevel();
                else
                    refresh();
            };
            if (plat::DispatchQueue::isMainThread())
                run();
            else
                Serializer::asyncOnMain(run);
        };
        for (const QString &key : {QStringLiteral("muted"), QStringLiteral("volume"),
                                   QStringLiteral("destinationChannel"), QStringLiteral("label")})
            m_tokens.push_back(m_channel->observe(key, plat::ObservingOption::New,
                                                  [onMain](const plat::KeyValueChange &) { onMain(false); }));
        m_tokens.push_back(m_channel->observe(QStringLiteral("adjustedLevel"), plat::ObservingOption::New,
                                              [onMain](const plat::KeyValueChange &) { onMain(true); }));
    }
    if (isViewLoaded())
        refresh();
}

void AudioMappingChannelViewController::refresh()
{
    if (!m_mute)
        return;
    const QSignalBlocker muteBlocker(m_mute);
    const QSignalBlocker volumeBlocker(m_volume);
    const QSignalBlocker destinationBlocker(m_destination);
    view()->setEnabled(m_channel != nullptr);
    m_mute->setChecked(m_channel && m_channel->muted());
    m_label->setText(m_channel ? m_channel->label() : QString());
    m_volume->setValue(m_channel ? int(std::lround(m_channel->volume() * kVolumeSteps)) : 0);
    m_destination->clear();
    if (m_channel) {
        const auto current = m_channel->destinationChannel();
        for (const auto &choice : m_channel->destinationChannels()) {
            m_destination->addItem(choice->name());
            if (current && choice->isEqual(current.get()))
                m_destination->setCurrentIndex(m_destination->count() - 1);
        }
    }
    refreshLevel();
}

void AudioMappingChannelViewController::refreshLevel()
{
    if (m_levels)
        m_levels->setValue(m_channel ? int(std::lround(m_channel->adjustedLevel())) : 0);
}

// --- The mapping -------------------------------------------------------------------------

AudioMappingViewController::AudioMappingViewController()
    : m_alive(std::make_shared<bool>(true))
{}

AudioMappingViewController::~AudioMappingViewController() { *m_alive = false; }

QString AudioMappingViewController::sceneClassName() const { return QStringLiteral("AudioMappingViewController"); }

std::shared_ptr<PresetAudioMapping> AudioMappingViewController::mapping() const
{
    return plat::objectFromVariant<PresetAudioMapping>(representedObject());
}

void AudioMappingViewController::loadView()
{
    auto *view = new QWidget;
    auto *fill = new QVBoxLayout(view);
    fill->setContentsMargins(0, 0, 0, 0);
    m_scrollView = new QScrollArea;
    m_scrollView->setWidgetResizable(true);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    fill->addWidget(m_scrollView);
    m_innerView = new QWidget;
    auto *inner = new QVBoxLayout(m_innerView);
    inner->setContentsMargins(kMappingInset, kMappingInset, kMappingInset, kMappingInset);
    inner->setSpacing(kMappingSpacing);
    m_outputLayoutLabel = new QLabel(
        QCoreApplication::translate("AudioMappingViewController", "Input channels and where they go:"));
    inner->addWidget(m_outputLayoutLabel);
    m_channelsStack = new QVBoxLayout;
    m_channelsStack->setSpacing(kMappingSpacing);
    inner->addLayout(m_channelsStack);
    inner->addStretch(1);
    m_scrollView->setWidget(m_innerView);
    setView(view);
}

void AudioMappingViewController::setRepresentedObject(const QVariant &object)
{
    BaseViewController::setRepresentedObject(object);
    const std::vector<std::shared_ptr<ViewController>> oldRows = childViewControllers();
    QList<QPointer<QWidget>> newViews;
    if (const auto shown = mapping()) {
        for (const auto &channel : shown->channels()) {
            auto row = std::make_shared<AudioMappingChannelViewController>();
            row->setRepresentedObject(plat::variantFromObject(channel));
            addChildViewController(row);
            newViews << row->view();
        }
    }
    for (const auto &old : oldRows)
        old->removeFromParentViewController();
    // The old rows stay alive until their views leave the stack; each then
    // takes its view with it.
    auto leaving = std::make_shared<std::vector<std::shared_ptr<ViewController>>>(oldRows);
    const std::weak_ptr<bool> alive = m_alive;
    Serializer::asyncOnMain([this, alive, newViews, leaving] {
        const auto release = qScopeGuard([leaving] { leaving->clear(); });
        if (const auto live = alive.lock(); !live || !*live)
            return;
        view();
        while (QLayoutItem *item = m_channelsStack->takeAt(0)) {
            if (QWidget *widget = item->widget()) {
                widget->hide();
                widget->setParent(nullptr);
            }
            delete item;
        }
        for (const QPointer<QWidget> &row : newViews)
            if (row) {
                m_channelsStack->addWidget(row);
                row->show();
            }
    });
}

std::vector<std::shared_ptr<AudioMappingChannelViewController>> AudioMappingViewController::rows() const
{
    std::vector<std::shared_ptr<AudioMappingChannelViewController>> list;
    for (const auto &child : childViewControllers())
        if (auto row = std::dynamic_pointer_cast<AudioMappingChannelViewController>(child))
            list.push_back(row);
    return list;
}

QList<QWidget *> AudioMappingViewController::stackedRowViews() const
{
    QList<QWidget *> views;
    if (!m_channelsStack)
        return views;
    for (int i = 0; i < m_channelsStack->count(); ++i)
        if (QWidget *widget = m_channelsStack->itemAt(i)->widget())
            views << widget;
    return views;
}
