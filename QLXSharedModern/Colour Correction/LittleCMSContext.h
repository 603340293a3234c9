#pragma once
// Internal to the colour-correction folder (not exported): a LittleCMS
// context of one operation that collects what LittleCMS reports, and owning
// handles of its profiles and transforms.
//
// Threads: one object belongs to one thread at a time; make one per operation.
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <lcms2.h>

#include <memory>

class LittleCMSContext
{
public:
    struct ProfileCloser
    {
        void operator()(void *profile) const { cmsCloseProfile(profile); }
    };
    struct TransformDeleter
    {
        void operator()(void *transform) const { cmsDeleteTransform(transform); }
    };
    using Profile = std::unique_ptr<void, ProfileCloser>;
    using Transform = std::unique_ptr<void, TransformDeleter>;

    LittleCMSContext();
    ~LittleCMSContext();
    LittleCMSContext(const LittleCMSContext &) = delete;
    LittleCMSContext &operator=(const LittleCMSContext &) = delete;

    cmsContext handle() const { return m_context; }

    // The profile of the ICC bytes; null (messages collected) when they are
    // not a profile.
    Profile openProfile(const QByteArray &iccData);
    // The bytes LittleCMS writes for the profile; empty when it cannot.
    static QByteArray savedBytes(cmsHPROFILE profile);
    // The English (else first) description of the profile; empty when none.
    static QString descriptionOf(cmsHPROFILE profile);

    // What LittleCMS reported since the last call, then forgets it.
    QStringList takeMessages();

private:
    static void collect(cmsContext context, cmsUInt32Number code, const char *text);

    QStringList m_messages;
    cmsContext m_context = nullptr;
};
