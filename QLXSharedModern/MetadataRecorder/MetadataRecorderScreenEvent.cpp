#include "QLXSharedModern/MetadataRecorder/MetadataRecorderScreenEvent.h"

#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

const QString MetadataRecorderScreenEvent::kClassName = QStringLiteral("MetadataRecorderScreenEvent");
const QString MetadataRecorderScreenEvent::kScreenFrameKey = QStringLiteral("self.screenFrame");
const QString MetadataRecorderScreenEvent::kScreenRectKey = QStringLiteral("self.screenRect");
const QString MetadataRecorderScreenEvent::kCropRectKey = QStringLiteral("self.cropRect");
const QString MetadataRecorderScreenEvent::kUseRetinaKey = QStringLiteral("self.useRetina");

namespace {
[[maybe_unused]] const bool kMetadataRecorderScreenEventRegistered =
    plat::registerArchiveClassWhenLoaded<MetadataRecorderScreenEvent>(MetadataRecorderScreenEvent::kClassName,
                                                                      QStringLiteral("MetadataRecorderAbstractEvent"));

// The rectangle as "{{x, y}, {w, h}}".
QString metadataScreenRectText(const QRectF &rect)
{
    return plat::format("{{%g, %g}, {%g, %g}}", rect.x(), rect.y(), rect.width(), rect.height());
}
} // namespace

MetadataRecorderScreenEvent::MetadataRecorderScreenEvent() = default;
MetadataRecorderScreenEvent::~MetadataRecorderScreenEvent() = default;

QRectF MetadataRecorderScreenEvent::screenFrame() const
{
    std::lock_guard lock(m_mutex);
    return m_screenFrame;
}

void MetadataRecorderScreenEvent::setScreenFrame(const QRectF &frame)
{
    std::lock_guard lock(m_mutex);
    m_screenFrame = frame;
}

std::shared_ptr<ZephroRect> MetadataRecorderScreenEvent::screenRect() const
{
    std::lock_guard lock(m_mutex);
    return m_screenRect;
}

void MetadataRecorderScreenEvent::setScreenRect(std::shared_ptr<ZephroRect> rect)
{
    std::lock_guard lock(m_mutex);
    m_screenRect = std::move(rect);
}

std::shared_ptr<ZephroRect> MetadataRecorderScreenEvent::cropRect() const
{
    std::lock_guard lock(m_mutex);
    return m_cropRect;
}

void MetadataRecorderScreenEvent::setCropRect(std::shared_ptr<ZephroRect> rect)
{
    std::lock_guard lock(m_mutex);
    m_cropRect = std::move(rect);
}

bool MetadataRecorderScreenEvent::hasCropRect() const { return cropRect() != nullptr; }

bool MetadataRecorderScreenEvent::useRetina() const
{
    std::lock_guard lock(m_mutex);
    return m_useRetina;
}

void MetadataRecorderScreenEvent::setUseRetina(bool useRetina)
{
    std::lock_guard lock(m_mutex);
    m_useRetina = useRetina;
}

std::shared_ptr<MetadataRecorderAbstractEvent> MetadataRecorderScreenEvent::copyEvent() const
{
    auto copy = std::make_shared<MetadataRecorderScreenEvent>();
    copy->setTimestamp(timestamp());
    std::lock_guard lock(m_mutex);
    copy->m_screenFrame = m_screenFrame;
    copy->m_screenRect = m_screenRect;
    copy->m_cropRect = m_cropRect;
    copy->m_useRetina = m_useRetina;
    return copy;
}

QString MetadataRecorderScreenEvent::description() const
{
    // Copied out first: describing the rectangles takes their own locks.
    QRectF frame;
    std::shared_ptr<ZephroRect> screenRectObject;
    std::shared_ptr<ZephroRect> cropRectObject;
    bool retina = false;
    {
        std::lock_guard lock(m_mutex);
        frame = m_screenFrame;
        screenRectObject = m_screenRect;
        cropRectObject = m_cropRect;
        retina = m_useRetina;
    }
    return plat::format("<%@: ", kClassName) + plat::format("self.timestamp=%2.2f", timestamp())
           + plat::format(", self.screenFrame=%@", metadataScreenRectText(frame))
           + plat::format(", self.screenRect=%@", screenRectObject) + plat::format(", self.cropRect=%@", cropRectObject)
           + plat::format(", self.useRetina=%d", retina ? 1 : 0) + QStringLiteral(">");
}

void MetadataRecorderScreenEvent::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    MetadataRecorderAbstractEvent::encodeWithCoder(coder);
    std::lock_guard lock(m_mutex);
    coder.encodeRect(m_screenFrame, kScreenFrameKey);
    coder.encodeObject(m_screenRect, kScreenRectKey);
    coder.encodeObject(m_cropRect, kCropRectKey);
    coder.encodeBool(m_useRetina, kUseRetinaKey);
}

bool MetadataRecorderScreenEvent::initWithCoder(plat::KeyedUnarchiver &coder)
{
    MetadataRecorderAbstractEvent::initWithCoder(coder);
    const QRectF frame = coder.decodeRect(kScreenFrameKey);
    auto screenRectObject = coder.decodeObjectOfClass<ZephroRect>(kScreenRectKey);
    auto cropRectObject = coder.decodeObjectOfClass<ZephroRect>(kCropRectKey);
    const bool retina = coder.decodeBool(kUseRetinaKey);
    std::lock_guard lock(m_mutex);
    m_screenFrame = frame;
    m_screenRect = std::move(screenRectObject);
    m_cropRect = std::move(cropRectObject);
    m_useRetina = retina;
    return true;
}
