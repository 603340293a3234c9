#pragma once
// The geometry of the recorded screen from the record's time stamp on: the
// screen frame in desktop points, the same frame with its backing and
// recording scales, the recorded area (crop) with its scales, and whether
// the output uses the screen's full (backing) resolution.
//
// Archived under "MetadataRecorderScreenEvent" (superclass
// "MetadataRecorderAbstractEvent") with the keys "self.screenFrame"
// (rectangle), "self.screenRect" and "self.cropRect" (ZephroRect objects)
// and "self.useRetina" (boolean).
//
// Threads: the fields are guarded by the record's mutex, because a
// recorder rewrites its first screen record in place
// (MetadataRecorder::setInitialScreenEvent) while readers may hold it.
// The ZephroRect objects are shared, not copied.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/MetadataRecorder/MetadataRecorderAbstractEvent.h"

#include <QtCore/QRectF>

#include <memory>
#include <mutex>

class ZephroRect;
class MetadataRecorderScreenEvent;
using MetadataRecorderScreenEventPtr = std::shared_ptr<MetadataRecorderScreenEvent>;

class QLXSHAREDMODERN_EXPORT MetadataRecorderScreenEvent : public MetadataRecorderAbstractEvent
{
public:
    static const QString kClassName; // "MetadataRecorderScreenEvent"
    static const QString kScreenFrameKey; // "self.screenFrame"
    static const QString kScreenRectKey; // "self.screenRect"
    static const QString kCropRectKey; // "self.cropRect"
    static const QString kUseRetinaKey; // "self.useRetina"

    MetadataRecorderScreenEvent();
    ~MetadataRecorderScreenEvent() override;

    QRectF screenFrame() const;
    void setScreenFrame(const QRectF &frame);
    std::shared_ptr<ZephroRect> screenRect() const;
    void setScreenRect(std::shared_ptr<ZephroRect> rect);
    // Null when no area was chosen.
    std::shared_ptr<ZephroRect> cropRect() const;
    void setCropRect(std::shared_ptr<ZephroRect> rect);
    bool hasCropRect() const;
    bool useRetina() const;
    void setUseRetina(bool useRetina);

    std::shared_ptr<MetadataRecorderAbstractEvent> copyEvent() const override;
    QString description() const override;

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

private:
    mutable std::mutex m_mutex; // guards the fields below
    QRectF m_screenFrame;
    std::shared_ptr<ZephroRect> m_screenRect;
    std::shared_ptr<ZephroRect> m_cropRect;
    bool m_useRetina = false;
};
