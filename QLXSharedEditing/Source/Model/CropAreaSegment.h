#pragma once
// SetCropAreaSegment: the transient segment the scene makes while the user
// sets the project's crop rectangle. It is drawn but never shown on the
// timeline, never cut or split, ignored by the overlap rule and never kept
// (groups drop any an archive holds). Its natural size lives in the bag under
// "naturalSize"; it is always fully transparent.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"

#include <mutex>

class QLXSHAREDEDITING_EXPORT SetCropAreaSegment : public BasicSegment
{
public:
    static const QString kClassName; // "SetCropAreaSegment"

    QSizeF naturalSize() const override;
    void setNaturalSize(const QSizeF &size);
    std::shared_ptr<ZephroRect> realtimeRect() const;
    void setRealtimeRect(const std::shared_ptr<ZephroRect> &rect);
    // Fully transparent whatever is stored.
    QVariantMap projectIndependentDefaults() override;

    bool hasVisualRepresentation() const override { return true; }
    bool isInvisibleInTrackView() const override { return true; }
    bool isSpecial() const override { return true; }
    bool isIgnoredForZOrderOverlap() const override { return true; }
    bool isNeverCutOrSplit() const override { return true; }
    bool shouldRegisterUndoForVisualState() const override { return false; }
    bool allowsRescalling() const override { return true; }
    bool allowsRotation() const override { return false; }

private:
    mutable std::mutex m_rectMutex; // leaf
    std::shared_ptr<ZephroRect> m_realtimeRect;
};
