#pragma once
// Key-press captions.
//
// GenericKeypressSegment: a text segment preset for showing typed keys (a
// rounded dark box, light text, no shadow) with the two display options
// "ignoreDuplicates" and "restrictToSingleChar" in its bag. The font size is
// fitted to the box with a fixed sample text, so it does not depend on the
// keys shown. The live recording's overlay derives from it.
//
// KeypressSegment: the key-press overlay of an edited recording. It follows
// (shadows) one screencast segment: no time range or track of its own (the
// shadowed segment's range, its track + 1), invisible without one, never
// cut or split, and ignored by the overlap rule. Archived under
// "KeypressSegment": the segment base's keys and the shadowed segment under
// "self.shadowedSegment". A copy shadows nothing until its group links it.
//
// Threads: as the segment base.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedEditing/Source/Visualization/KeyboardAnimationManager.h"

QLXSHAREDEDITING_EXPORT extern const QString kpOptionIgnoreDuplicates; // "ignoreDuplicates"
QLXSHAREDEDITING_EXPORT extern const QString kpOptionRestrictToSingleChar; // "restrictToSingleChar"

class QLXSHAREDEDITING_EXPORT GenericKeypressSegment : public TextSegment, public KeypressDisplayOptions
{
public:
    static const QString kClassName; // "GenericKeypressSegment"
    // 19 characters: letters with ascenders and descenders, digits and marks.
    static const QString kFontHeightSample;

    GenericKeypressSegment();
    ~GenericKeypressSegment() override;

    bool ignoreDuplicates() const override;
    void setIgnoreDuplicates(bool value);
    bool restrictToSingleChar() const override;
    void setRestrictToSingleChar(bool value);

    QVariantMap projectIndependentDefaults() override;
    QString textToUseForFontHeightEstimation() const override;
    QStringList observablePropertiesIndicatingNeedsRedraw() const override;

    QVariant valueForKey(const QString &key, plat::ErrorPtr *error = nullptr) const override;
    bool setValueForKey(const QVariant &value, const QString &key, plat::ErrorPtr *error = nullptr) override;

protected:
    void applyDefaultValue(const QString &key, const QVariant &value) override;
};

class QLXSHAREDEDITING_EXPORT KeypressSegment : public GenericKeypressSegment
{
public:
    static const QString kClassName; // "KeypressSegment"
    static const QString kShadowedSegmentKey; // "self.shadowedSegment"

    KeypressSegment();
    ~KeypressSegment() override;

    // A new overlay over the segment's range, shadowing it. A null segment
    // throws plat::Exception "BadCall".
    static std::shared_ptr<KeypressSegment> keypressSegmentShadowing(const std::shared_ptr<BasicSegment> &segment);

    std::shared_ptr<BasicSegment> shadowedSegment() const;
    void setShadowedSegment(const std::shared_ptr<BasicSegment> &segment);

    plat::MediaTimeRange targetTimeRange() const override;
    // Answers true and stores nothing: the range follows the shadowed segment.
    bool setTargetTimeRange(const plat::MediaTimeRange &range, plat::ErrorPtr *error = nullptr) override;
    bool setsTargetRangePlainly() const override;
    int zOrder() const override;
    bool visible() const override;
    bool isInvisibleInTrackView() const override;
    bool isSpecial() const override;
    bool isIgnoredForZOrderOverlap() const override;
    bool isNeverCutOrSplit() const override;
    void setFont(const QFont &font) override;
    QString fontSummary() const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString &key) const override;

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

private:
    std::weak_ptr<BasicSegment> m_shadowedSegment;
};
