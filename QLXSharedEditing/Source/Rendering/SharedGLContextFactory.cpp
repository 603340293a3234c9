#include "QLXSharedEditing/Source/Rendering/SharedGLContextFactory.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Video/Texture Management/OpenGLContextManager.h"
#include "QLXShared/Source/Video/Texture Management/TextureManager.h"

const QString SharedGLContextFactory::kQueueName = QStringLiteral("com.qlx.v3.gl.context.cache");

std::shared_ptr<GLContextData> GLContextData::contextDataWith(const std::shared_ptr<ContextManager> &context)
{
    auto data = std::make_shared<GLContextData>();
    data->m_context = context;
    return data;
}

std::shared_ptr<ContextManager> GLContextData::context() const
{
    std::lock_guard lock(m_mutex);
    return m_context;
}

QString GLContextData::storageKey() const
{
    std::lock_guard lock(m_mutex);
    return m_storageKey;
}

void GLContextData::storedUsing(const QString &key)
{
    std::lock_guard lock(m_mutex);
    m_storageKey = key;
}

void GLContextData::cleanUp()
{
    std::shared_ptr<ContextManager> context;
    {
        std::lock_guard lock(m_mutex);
        context.swap(m_context);
    }
    if (!context)
        return;
    if (const auto textures = context->textureManager())
        textures->cleanUp();
    context->beginReportingLeakedResources();
}

SharedGLContextFactory::SharedGLContextFactory()
    : m_serializer(Serializer::serializerWithQueueName(kQueueName))
{}

SharedGLContextFactory &SharedGLContextFactory::factory()
{
    static SharedGLContextFactory *shared = new SharedGLContextFactory;
    return *shared;
}

std::shared_ptr<GLContextData> SharedGLContextFactory::findDataForPixelFormat(
    const plat::GLPixelFormatPtr &pixelFormat) const
{
    const QString key = OpenGLContextManager::describePixelFormat(pixelFormat);
    std::shared_ptr<GLContextData> data;
    m_serializer->serialize([&] {
        const auto found = m_glContexts.find(key);
        if (found != m_glContexts.end())
            data = found->second;
    });
    return data;
}

std::shared_ptr<GLContextData> SharedGLContextFactory::findDataForContext(
    const std::shared_ptr<ContextManager> &manager) const
{
    std::shared_ptr<GLContextData> data;
    m_serializer->serialize([&] {
        for (const auto &entry : m_glContexts) {
            if (entry.second->context() == manager) {
                data = entry.second;
                return;
            }
        }
        const auto handedOut = m_handedOut.find(manager.get());
        if (handedOut != m_handedOut.end())
            data = handedOut->second.lock();
    });
    return data;
}

std::shared_ptr<GLContextData> SharedGLContextFactory::storeContext(const std::shared_ptr<ContextManager> &manager,
                                                                    const plat::GLPixelFormatPtr &pixelFormat)
{
    const QString key = OpenGLContextManager::describePixelFormat(pixelFormat);
    std::shared_ptr<GLContextData> data = GLContextData::contextDataWith(manager);
    data->storedUsing(key);
    m_serializer->serialize([&] { m_glContexts[key] = data; });
    return data;
}

std::shared_ptr<ContextManager> SharedGLContextFactory::contextManagerForPixelFormat(
    const plat::GLPixelFormatPtr &pixelFormat)
{
    std::shared_ptr<GLContextData> data = findDataForPixelFormat(pixelFormat);
    if (!data) {
        const std::shared_ptr<ContextManager> root = OpenGLContextManager::contextManagerForPixelFormat(pixelFormat);
        if (!root)
            return nullptr;
        // Two threads may make a root at once: the first one stored wins.
        m_serializer->serialize([&] {
            const QString key = OpenGLContextManager::describePixelFormat(pixelFormat);
            const auto found = m_glContexts.find(key);
            if (found != m_glContexts.end()) {
                data = found->second;
                return;
            }
            data = GLContextData::contextDataWith(root);
            data->storedUsing(key);
            m_glContexts[key] = data;
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Stored new context [%@]", key);
        });
    }
    const std::shared_ptr<ContextManager> root = data->context();
    const plat::GLContextPtr shared = root ? root->nsOpenGLContextAtIndex(0) : nullptr;
    const std::shared_ptr<ContextManager> manager = OpenGLContextManager::contextManagerForPixelFormat(pixelFormat,
                                                                                                       shared);
    if (!manager)
        return nullptr;
    m_serializer->serialize([&] {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Incrementing usage count on [%@]", data->storageKey());
        data->setUsageCount(data->usageCount() + 1);
        m_handedOut[manager.get()] = data;
    });
    return manager;
}

void SharedGLContextFactory::returnContextManager(const std::shared_ptr<ContextManager> &manager)
{
    if (!manager)
        return;
    m_serializer->serialize([&] {
        if (const std::shared_ptr<GLContextData> data = findDataForContext(manager))
            data->setUsageCount(data->usageCount() - 1);
        m_handedOut.erase(manager.get());
    });
    if (const auto textures = manager->textureManager())
        textures->cleanUp();
}
