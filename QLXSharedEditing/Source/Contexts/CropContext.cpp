#include "QLXSharedEditing/Source/Contexts/CropContext.h"

#include "QLXSharedEditing/Source/Model/CropAreaSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"

#include "QLXSharedModern/BlackWindow/Cells/BlackResetCell.h"
#include "QLXSharedModern/BlackWindow/Views/BlackViews.h"
#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Observable.h"
#include "Platform/Foundation/UndoManager.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <algorithm>

namespace {

void cropContextQueueSceneRedraw()
{
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
        RedrawReason::reasonWithFlags(kRedrawRenderOSGScene, __func__, __FILE__, __LINE__));
}

// Runs the block on the main thread: at once when already there.
void cropContextOnMain(std::function<void()> block)
{
    if (plat::DispatchQueue::isMainThread())
        block();
    else
        plat::DispatchQueue::main()->async(std::move(block));
}

} // namespace

std::shared_ptr<CropContext> CropContext::initWithOSGProjectScene(
    const std::shared_ptr<OSGProjectScene> &scene, const std::weak_ptr<ContextUIFeedbackHandler> &handler)
{
    std::shared_ptr<CropContext> context(new CropContext());
    context->setTitle(QStringLiteral("CropContext"));
    context->m_osg = scene;
    context->setFeedbackHandler(handler);
    return context;
}

CropContext::~CropContext() { stopObserving(); }

std::shared_ptr<Project> CropContext::project() const
{
    const auto scene = osg();
    return scene ? scene->project() : nullptr;
}

void CropContext::loadView()
{
    ContextViewController::loadView();
    auto *row = new QHBoxLayout();
    auto *label = new QLabel(QCoreApplication::translate("CropContext", "Crop size:"));
    m_sizePopup = new QComboBox();
    m_sizePopup->setObjectName(QStringLiteral("cropSizes"));
    m_resetButton = new QPushButton();
    m_resetButton->setObjectName(QStringLiteral("noHUD.resetButton-crop"));
    m_resetButton->setToolTip(QCoreApplication::translate("CropContext", "Reset"));
    // The reset arrow look, keeping the button's own action.
    new BlackResetCell(m_resetButton);
    row->addWidget(label);
    row->addWidget(m_sizePopup, 1);
    row->addWidget(m_resetButton);
    panelLayout()->addLayout(row);

    m_buttonUnderlay = new BlackBoxView();
    m_buttonUnderlay->setIndentOnTop(false, true, false);
    panelLayout()->addWidget(m_buttonUnderlay);
    addButtonRow();

    const std::weak_ptr<ViewController> weakSelf = weak_from_this();
    QObject::connect(m_resetButton, &QPushButton::clicked, m_resetButton, [weakSelf] {
        if (const auto self = std::static_pointer_cast<CropContext>(weakSelf.lock()))
            self->resetCrop();
    });
    QObject::connect(m_sizePopup, &QComboBox::activated, m_sizePopup, [weakSelf](int index) {
        const auto self = std::static_pointer_cast<CropContext>(weakSelf.lock());
        if (!self || self->m_reloadingPopup)
            return;
        const SizeList sizes = self->cropSizes();
        if (index >= 0 && std::size_t(index) < sizes.size())
            self->setSelectedCropSize(sizes[std::size_t(index)]);
    });
    updateCropPopup();
}

bool CropContext::startEditingInContext(plat::ErrorPtr *error)
{
    const auto scene = osg();
    const auto owner = project();
    if (!scene || !owner) {
        if (error)
            *error = plat::Error::make(QStringLiteral("CropContext"), 1,
                                       QCoreApplication::translate("CropContext", "The project is not open."));
        return false;
    }
    m_setCropSegment = scene->beginSettingCropArea(error);
    if (!m_setCropSegment)
        return false;

    const std::weak_ptr<ViewController> weakSelf = weak_from_this();
    m_cropRectToken = owner->observe(kProjectCropRect, plat::ObservingOption::New, [weakSelf](const auto &) {
        cropContextOnMain([weakSelf] {
            if (const auto self = std::static_pointer_cast<CropContext>(weakSelf.lock()))
                self->cropRectChanged();
        });
    });
    m_realtimeRectToken = m_setCropSegment->observe(QStringLiteral("realtimeRect"), {}, [weakSelf](const auto &) {
        cropContextOnMain([weakSelf] {
            if (const auto self = std::static_pointer_cast<CropContext>(weakSelf.lock()))
                self->updateCropPopup();
        });
    });
    updateCropPopup();
    return ContextViewController::startEditingInContext(error);
}

void CropContext::cropRectChanged()
{
    const auto owner = project();
    if (!m_setCropSegment || !owner)
        return;
    if (const auto rect = owner->absoluteCropRect())
        m_setCropSegment->setSize(rect->size());
    m_setCropSegment->setScale(QLXVector3::vectorWithX(1, 1, 1));
    cropContextQueueSceneRedraw();
    updateCropPopup();
}

void CropContext::stopObserving()
{
    m_cropRectToken.cancel();
    m_realtimeRectToken.cancel();
}

void CropContext::okButton()
{
    const auto owner = project();
    const auto before = owner ? owner->absoluteCropRect() : nullptr;
    const auto previousCrop = before ? before->copy() : nullptr;
    const auto segment = m_setCropSegment;
    const auto handler = feedbackHandler();
    setCropOnProject();
    if (!handler)
        return;
    plat::ErrorPtr error;
    if (handler->contextFeedbackOKButtonPressed(this, &error))
        return;
    // Refused: the crop goes back and the crop area stays for more editing.
    const auto now = owner ? owner->absoluteCropRect() : nullptr;
    if (owner && previousCrop && now && now->rectInPoints() != previousCrop->rectInPoints()) {
        const auto manager = owner->undoManager();
        if (manager && manager->canUndo()
            && manager->undoActionName() == QCoreApplication::translate("Project", "Change Crop Area"))
            manager->undo();
        else
            owner->setAbsoluteCropRect(previousCrop, false);
    }
    if (owner && segment && !m_setCropSegment) {
        if (owner->addSegment(segment, nullptr, nullptr))
            m_setCropSegment = segment;
    }
    presentHandlerError(error);
}

void CropContext::setCropOnProject()
{
    const auto owner = project();
    if (!m_setCropSegment || !owner)
        return;
    const auto crop = owner->absoluteCropRect();
    QRectF rect = crop ? crop->rectInPoints() : QRectF();
    const auto scale = m_setCropSegment->scale();
    const auto translation = m_setCropSegment->translation();
    if (scale)
        rect.setSize(QSizeF(rect.width() * scale->x(), rect.height() * scale->z()));
    if (translation)
        rect.moveTopLeft(QPointF(translation->x(), translation->z()));
    owner->setCropRectGeometry(rect);
    cleanUpCropSegment();
}

void CropContext::cancelButton()
{
    cleanUpCropSegment();
    ContextViewController::cancelButton();
}

void CropContext::cleanUpCropSegment()
{
    if (!m_setCropSegment)
        return;
    if (const auto owner = project())
        owner->removeSegment(m_setCropSegment);
    m_setCropSegment.reset();
}

void CropContext::goingAway()
{
    stopObserving();
    cleanUpCropSegment();
    if (const auto scene = osg())
        scene->endSettingCropArea();
    ContextViewController::goingAway();
}

void CropContext::resetCrop()
{
    if (const auto owner = project())
        owner->resetCropArea(true);
    if (m_setCropSegment) {
        m_setCropSegment->setScale(QLXVector3::vectorWithX(1, 1, 1));
        m_setCropSegment->setTranslation(QLXVector3::vectorWithX(0, 0, 0));
    }
    cropContextQueueSceneRedraw();
}

void CropContext::addSize(const std::shared_ptr<ZephroSize> &size, SizeList &sizes)
{
    if (!size)
        return;
    const QSizeF points = size->sizeInPoints();
    const bool listed = std::any_of(sizes.begin(), sizes.end(), [&](const auto &existing) {
        return existing && existing->isEqualForGeometry(points);
    });
    if (!listed)
        sizes.push_back(size);
}

CropContext::SizeList CropContext::cropSizes() const
{
    const auto owner = project();
    if (!owner)
        return {};
    SizeList sizes;
    for (const auto &size : owner->standardCropSizes())
        addSize(size, sizes);
    const double backing = owner->recordedScreenBackingScale();
    const double recording = owner->recordingScaleFactor();
    addSize(ZephroSize::sizeWithPoints(owner->initialRecordedRect().size(), backing, recording), sizes);
    addSize(owner->projectCanvasSize(), sizes);
    if (m_setCropSegment) {
        if (const auto shown = m_setCropSegment->realtimeRect())
            addSize(ZephroSize::sizeWithLabel(QCoreApplication::translate("CropContext", "Custom"),
                                              shown->sizeInPoints(), backing, recording),
                    sizes);
    }
    std::stable_sort(sizes.begin(), sizes.end(), [](const auto &a, const auto &b) { return a->compare(b.get()) < 0; });
    return sizes;
}

std::shared_ptr<ZephroSize> CropContext::selectedCropSize() const
{
    if (!m_setCropSegment)
        return nullptr;
    const auto shown = m_setCropSegment->realtimeRect();
    if (!shown)
        return nullptr;
    const QSizeF points = shown->sizeInPoints();
    for (const auto &size : cropSizes())
        if (size->isEqualForGeometry(points))
            return size;
    return nullptr;
}

void CropContext::setSelectedCropSize(const std::shared_ptr<ZephroSize> &size)
{
    if (!size)
        return;
    if (const auto owner = project())
        owner->setCropRectWithSize(*size);
}

void CropContext::updateCropPopup()
{
    if (!m_sizePopup)
        return;
    m_reloadingPopup = true;
    m_sizePopup->clear();
    const SizeList sizes = cropSizes();
    const auto shown = m_setCropSegment ? m_setCropSegment->realtimeRect() : nullptr;
    int selectedIndex = -1;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        m_sizePopup->addItem(sizes[i]->labelIncludingPostfix().trimmed());
        if (shown && selectedIndex < 0 && sizes[i]->isEqualForGeometry(shown->sizeInPoints()))
            selectedIndex = int(i);
    }
    m_sizePopup->setCurrentIndex(selectedIndex);
    m_reloadingPopup = false;
}
