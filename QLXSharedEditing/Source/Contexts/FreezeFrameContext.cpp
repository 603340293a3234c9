#include "QLXSharedEditing/Source/Contexts/FreezeFrameContext.h"

#include "QLXSharedEditing/Source/Geometry/NumberFormatter.h"
#include "QLXSharedEditing/Source/Geometry/ZephroGeometryUtils.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>

namespace {

// The slider moves in hundredths of a second.
constexpr double kFreezeSliderSteps = 100.0;

} // namespace

FreezeFrameContext::FreezeFrameContext() { setTitle(QStringLiteral("FreezeFrameContext")); }

FreezeFrameContext::~FreezeFrameContext() = default;

std::shared_ptr<FreezeFrameContext> FreezeFrameContext::context()
{
    return std::shared_ptr<FreezeFrameContext>(new FreezeFrameContext());
}

void FreezeFrameContext::loadView()
{
    ContextViewController::loadView();
    auto *row = new QHBoxLayout();
    m_durationSlider = new QSlider(Qt::Horizontal);
    m_durationSlider->setObjectName(QStringLiteral("durationSlider"));
    m_durationSlider->setRange(int(0.1 * kFreezeSliderSteps), int(10 * kFreezeSliderSteps));
    m_durationSlider->setValue(int(2 * kFreezeSliderSteps));
    m_secondsLabel = new QLabel();
    m_secondsLabel->setObjectName(QStringLiteral("secondsLabel"));
    row->addWidget(new QLabel(QCoreApplication::translate("FreezeFrameContext", "Duration:")));
    row->addWidget(m_durationSlider, 1);
    row->addWidget(m_secondsLabel);
    panelLayout()->addLayout(row);
    m_selectedOnlyBox = new QCheckBox(
        QCoreApplication::translate("FreezeFrameContext", "Freeze selected objects only"));
    m_selectedOnlyBox->setChecked(m_selectedObjectsOnly);
    panelLayout()->addWidget(m_selectedOnlyBox);
    addButtonRow();

    // 2.3 seconds reads "2.30s".
    m_secondsFormatter = ZephroGeometryUtils::getTimeInSecondsFormatter(2, 5, QStringLiteral(" "), 0.1);
    QObject::connect(m_durationSlider, &QSlider::valueChanged, m_secondsLabel, [this] { showDuration(); });
    QObject::connect(m_selectedOnlyBox, &QCheckBox::toggled, m_selectedOnlyBox,
                     [this](bool checked) { m_selectedObjectsOnly = checked; });
    showDuration();
}

void FreezeFrameContext::setSelectedObjectsOnly(bool only)
{
    m_selectedObjectsOnly = only;
    if (m_selectedOnlyBox)
        m_selectedOnlyBox->setChecked(only);
}

double FreezeFrameContext::durationSeconds() const
{
    return m_durationSlider ? m_durationSlider->value() / kFreezeSliderSteps : 0.0;
}

void FreezeFrameContext::setDurationSeconds(double seconds)
{
    view();
    m_durationSlider->setValue(int(std::lround(seconds * kFreezeSliderSteps)));
}

void FreezeFrameContext::showDuration()
{
    if (!m_secondsLabel || !m_secondsFormatter)
        return;
    m_secondsLabel->setText(m_secondsFormatter->stringForObjectValue(durationSeconds()).trimmed());
}
