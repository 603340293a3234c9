#include "QLXSharedModern/Colour Correction/LittleCMSContext.h"

#include <cwchar>
#include <vector>

LittleCMSContext::LittleCMSContext()
    : m_context(cmsCreateContext(nullptr, this))
{
    if (m_context)
        cmsSetLogErrorHandlerTHR(m_context, collect);
}

LittleCMSContext::~LittleCMSContext()
{
    if (m_context)
        cmsDeleteContext(m_context);
}

void LittleCMSContext::collect(cmsContext context, cmsUInt32Number, const char *text)
{
    if (auto *self = static_cast<LittleCMSContext *>(cmsGetContextUserData(context)))
        self->m_messages << QString::fromUtf8(text);
}

LittleCMSContext::Profile LittleCMSContext::openProfile(const QByteArray &iccData)
{
    if (!m_context || iccData.isEmpty())
        return Profile();
    return Profile(cmsOpenProfileFromMemTHR(m_context, iccData.constData(), cmsUInt32Number(iccData.size())));
}

QByteArray LittleCMSContext::savedBytes(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    if (!profile || !cmsSaveProfileToMem(profile, nullptr, &size) || size == 0)
        return QByteArray();
    QByteArray bytes(qsizetype(size), '\0');
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
        return QByteArray();
    bytes.truncate(qsizetype(size));
    return bytes;
}

QString LittleCMSContext::descriptionOf(cmsHPROFILE profile)
{
    const cmsUInt32Number bytes = cmsGetProfileInfo(profile, cmsInfoDescription, "en", "US", nullptr, 0);
    if (bytes == 0)
        return QString();
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
    cmsGetProfileInfo(profile, cmsInfoDescription, "en", "US", text.data(),
                      cmsUInt32Number(text.size() * sizeof(wchar_t)));
    return QString::fromWCharArray(text.data(), qsizetype(std::wcslen(text.data())));
}

QStringList LittleCMSContext::takeMessages()
{
    QStringList messages;
    messages.swap(m_messages);
    return messages;
}
