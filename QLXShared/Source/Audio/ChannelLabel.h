#pragma once
// A named channel label: the speaker position (or discrete channel) a
// channel feeds, with a display name. Archived with presets under the keys
// "name" (text) and "label" (the tag as a signed 32-bit integer); class name
// "ChannelLabel". Two labels are equal when they have the same class and tag.
//
// Threads: value object: immutable fields apart from the plain setters, which
// belong to the owner's thread.
#include "QLXSharedExport.h"
#include "Platform/Audio/Format/AudioChannelLayout.h"
#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

#include <memory>

class QLXSHARED_EXPORT ChannelLabel : public plat::Coding
{
public:
    static const QString kClassName; // "ChannelLabel"
    static const QString kNameKey; // "name"
    static const QString kLabelKey; // "label"

    ChannelLabel(QString name, quint32 label);
    // initWithNameAndTag:label:
    static std::shared_ptr<ChannelLabel> labelWithNameAndTag(const QString &name, quint32 label);

    quint32 label() const { return m_label; }
    void setLabel(quint32 label) { m_label = label; }
    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }

    QString description() const { return m_name; }
    // "<name> (<tag>)".
    QString fullDescription() const;
    bool isEqual(const ChannelLabel *other) const;
    std::shared_ptr<ChannelLabel> copy() const;

    // The label the audio format service names for the description; null
    // (and *error in domain "ChannelLabel" with the service's status as code)
    // when it has no name for it.
    static std::shared_ptr<ChannelLabel> labelForAudioChannelDescription(
        const plat::audio::ChannelDescription &description, plat::ErrorPtr *error = nullptr);
    static std::shared_ptr<ChannelLabel> labelForChannelTag(quint32 tag);

    static std::shared_ptr<ChannelLabel> mono();
    static std::shared_ptr<ChannelLabel> unknown();
    static std::shared_ptr<ChannelLabel> unused();
    static std::shared_ptr<ChannelLabel> left();
    static std::shared_ptr<ChannelLabel> right();
    static std::shared_ptr<ChannelLabel> leftSurround();
    static std::shared_ptr<ChannelLabel> rightSurround();

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

private:
    QString m_name;
    quint32 m_label;
};
