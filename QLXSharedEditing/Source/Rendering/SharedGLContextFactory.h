#pragma once
// Hands out OpenGL context managers per pixel format so that every context
// made for one format shares its objects with one root context kept for
// that format. Each root counts the managers handed out from it and not yet
// given back.
//
// Threads: the table, the usage counts and the record of which root each
// handed-out manager came from are touched only on the factory's serial
// queue "com.qlx.v3.gl.context.cache". Contexts are made outside it.
#include "QLXSharedEditingExport.h"

#include "QLXShared/Source/Foundation/Serializer.h"

#include "Platform/GL/GLPixelFormat.h"

#include <QtCore/QString>

#include <atomic>
#include <map>
#include <memory>

class ContextManager;

class QLXSHAREDEDITING_EXPORT GLContextData
{
public:
    static std::shared_ptr<GLContextData> contextDataWith(const std::shared_ptr<ContextManager> &context);

    std::shared_ptr<ContextManager> context() const;
    QString storageKey() const;
    void storedUsing(const QString &key);
    int usageCount() const { return m_usageCount; }
    void setUsageCount(int count) { m_usageCount = count; }
    // Cleans up the root's textures, starts its leak report and drops it.
    void cleanUp();

private:
    mutable std::mutex m_mutex; // the two fields below
    std::shared_ptr<ContextManager> m_context;
    QString m_storageKey;
    std::atomic<int> m_usageCount {0};
};

class QLXSHAREDEDITING_EXPORT SharedGLContextFactory
{
public:
    static const QString kQueueName; // "com.qlx.v3.gl.context.cache"

    SharedGLContextFactory();
    static SharedGLContextFactory &factory();

    // A new manager for the format whose contexts share with the format's
    // root; null when no context can be made.
    std::shared_ptr<ContextManager> contextManagerForPixelFormat(const plat::GLPixelFormatPtr &pixelFormat);
    // Gives a manager back: its root's count drops by one and its textures
    // are cleaned up.
    void returnContextManager(const std::shared_ptr<ContextManager> &manager);
    std::shared_ptr<GLContextData> findDataForPixelFormat(const plat::GLPixelFormatPtr &pixelFormat) const;
    // The record whose root is that manager, or the root it was handed out
    // from.
    std::shared_ptr<GLContextData> findDataForContext(const std::shared_ptr<ContextManager> &manager) const;
    std::shared_ptr<GLContextData> storeContext(const std::shared_ptr<ContextManager> &manager,
                                                const plat::GLPixelFormatPtr &pixelFormat);

private:
    std::shared_ptr<Serializer> m_serializer;
    // Owned by m_serializer.
    std::map<QString, std::shared_ptr<GLContextData>> m_glContexts;
    std::map<const ContextManager *, std::weak_ptr<GLContextData>> m_handedOut;
};
