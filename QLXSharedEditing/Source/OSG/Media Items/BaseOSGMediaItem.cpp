#include "QLXSharedEditing/Source/OSG/Media Items/BaseOSGMediaItem.h"

#include "QLXSharedEditing/Source/Model/AssetSegment.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/ScreencastSegment.h"
#include "QLXSharedEditing/Source/OSG/Media Items/PointerToMediaItem.h"
#include "QLXSharedEditing/Source/OSG/OSGBasicScene.h"
#include "QLXSharedEditing/Source/OSG/OSGOpenGLContextMaster.h"
#include "QLXSharedEditing/Source/OSG/OSGOpenGLView.h"
#include "QLXSharedEditing/Source/Transitions/BlockBasedOSGNodeCallback.h"

#include "QLXSharedModern/Animation/AnimationTarget.h"
#include "QLXSharedModern/Colour Correction/ColourCorrection.h"
#include "QLXSharedModern/ObjectDeallocation/DeallocationLogging.h"
#include "QLXSharedModern/ObjectDeallocation/ObjectDeallocationManager.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/PropertyTable.h"

#include <osg/Geometry>
#include <osg/Program>
#include <osg/StateSet>
#include <osg/Texture2D>
#include <osgManipulator/Dragger>

const QString BaseOSGMediaItem::kEffectOpacityKey = QStringLiteral("effectOpacity");

BaseOSGMediaItem::GraphGuard::GraphGuard(const BaseOSGMediaItem &item)
    : m_scene(item.scene())
    , m_lock(m_scene ? m_scene->graphLock() : item.m_ownGraphMutex)
{}

BaseOSGMediaItem::BaseOSGMediaItem(ConstructionKey) {}

BaseOSGMediaItem::~BaseOSGMediaItem()
{
    if (const std::shared_ptr<BasicSegment> owner = m_segment.lock())
        owner->removeObserver(static_cast<const void *>(this));
    DeallocationLogging::QLXLogDeallocation(this);
}

void BaseOSGMediaItem::initWithSegment(const std::shared_ptr<BasicSegment> &segment,
                                       const std::shared_ptr<OSGOpenGLContextMaster> &openGLMaster,
                                       const std::shared_ptr<OSGBasicScene> &scene,
                                       const std::shared_ptr<OSGBasicScene> &undo)
{
    if (!segment)
        plat::Exception::raise(QStringLiteral("NilSegment"),
                               "Can't instantiate a base OSG Media item with a nil segment");
    if (!openGLMaster)
        plat::Exception::raise(QStringLiteral("NilMaster"), "Cannot instatiate with a nil OpenGL Master");
    if (!undo)
        plat::Exception::raise(QStringLiteral("NilUndo"), "Cannot instantiate with a nil Undo Support");
    m_undoSupport = undo;
    m_segment = segment;
    m_scene = scene;
    m_colourCorrection.reset();
    m_openglMaster = openGLMaster;
    m_ignorePropertiesUpdate = false;
    m_shadowLargerBy = 400;
    m_lastShadowSize = QSizeF();
    m_contentHidden = false;
    setEffectOpacity(1.0);
    addObserversToSegment();
    openGLMaster->registerOSGOpenGLSlave(shared_from_this());
    ObjectDeallocationManager::trackObject(shared_from_this());
}

// --- Node graph ------------------------------------------------------------------

bool BaseOSGMediaItem::initializeOSGNodeGraph(OSGBasicScene &scene, const plat::ScreenPtr &targetDisplay,
                                              plat::ErrorPtr *)
{
    GraphGuard guard(*this);
    m_root = new osg::Group;
    m_scaleTransform = new osg::MatrixTransform;
    m_scaleTransform->setName("scale");
    m_rotateTransform = new osg::MatrixTransform;
    m_rotateTransform->setName("rotation");
    m_translateTransform = new osg::MatrixTransform;
    m_translateTransform->setName("translation");
    m_visibleObject = new osg::Geode;
    m_visibleObject->setName(getDerivedName("geode"));

    m_translateTransform->setCullCallback(standardCullCallback());

    osg::ref_ptr<osg::Geometry> drawable = createDrawableUsingSegmentSize();
    osg::StateSet *visibleState = m_visibleObject->getOrCreateStateSet();
    if (usesStandardItemShader())
        setupGLSLshader(visibleState);
    else
        visibleState->setAttributeAndModes(new osg::Program, osg::StateAttribute::ON);
    visibleState->setMode(GL_BLEND, osg::StateAttribute::ON);
    m_visibleObject->addDrawable(drawable.get());

    m_reflectionObject = new osg::Geode;
    m_reflectionObject->setName(getDerivedName("reflection"));
    osg::ref_ptr<osg::Geometry> reflection = createReflectionDrawableUsingSegmentSize();
    m_reflectionObject->addDrawable(reflection.get());

    if (hasShadow()) {
        setupShadownCreationSubgraph();
        m_shadowObject = new osg::Geode;
        m_shadowObject->setName(getDerivedName("Shadow"));
        osg::ref_ptr<osg::Geometry> shadow = createShadowGeometryUsingSegmentSize();
        m_shadowObject->addDrawable(shadow.get());
        osg::StateSet *shadowState = m_shadowObject->getOrCreateStateSet();
        setupShadowStateSet(shadowState);
        shadowState->setRenderBinDetails(-1, "RenderBin", osg::StateSet::USE_RENDERBIN_DETAILS);
        m_shadowObject->setNodeMask(0);
    }

    m_translateTransform->addChild(m_rotateTransform.get());
    m_rotateTransform->addChild(m_visibleObject.get());
    m_rotateTransform->addChild(m_reflectionObject.get());
    if (m_shadowObject)
        m_rotateTransform->addChild(m_shadowObject.get());

    m_root->setUserData(new PointerToMediaItem(shared_from_this()));
    m_root->setName(k_QLX_Visible_Object_Name);
    m_root->setNodeMask(kShownNodeMask);

    const std::weak_ptr<BaseOSGMediaItem> weakSelf = weak_from_this();
    osg::ref_ptr<osg::NodeCallback> update = new BlockBasedOSGNodeCallback(
        [weakSelf](osg::Node *, osg::NodeVisitor *nv) {
            if (const BaseOSGMediaItemPtr item = weakSelf.lock())
                item->updateTraversalCallback(nv);
            return true;
        });
    if (osg::Callback *existing = m_root->getUpdateCallback())
        existing->addNestedCallback(update.get());
    else
        m_root->setUpdateCallback(update.get());

    if (m_visibleObject->getStateSet())
        makeReflectionStateSetSameAsVisbleObjectButEnableReflection();

    m_root->addChild(m_translateTransform.get());
    updateSizeWithScale();
    if (!Project::supportsTransitions())
        getOrCreateAnimation(scene);
    makeHandles(targetDisplay ? static_cast<float>(targetDisplay->backingScaleFactor) : 1.0f);
    const std::shared_ptr<BasicSegment> owner = segment();
    setHiddenFromRenderer(!(owner && owner->visible()));
    prependToFragSource(QStringLiteral("#define USE_COLOR_CORRECTION\n"));
    if (!objectTypeRequiresColourCorrection())
        disableColourCorrection();
    return true;
}

// --- Per-frame work ---------------------------------------------------------------

void BaseOSGMediaItem::updateTraversalCallback(osg::NodeVisitor *)
{
    if (!m_colourCorrection && objectTypeRequiresColourCorrection() && m_visibleObject) {
        const std::shared_ptr<OSGBasicScene> owner = scene();
        const plat::ScreenPtr display = owner ? owner->currentDisplay() : nullptr;
        if (!display || m_failedToSetupColorCorrection)
            disableColourCorrection();
        else
            setupColourCorrectionLUT(m_visibleObject->getOrCreateStateSet(), display->displayID);
    }
    if ((shouldDynamicallyScaleTextures() != 0.0f && m_sizeDirty) || m_requiresRepaint) {
        setRepaintRequired();
        repaintOntoOpenGLTexture();
    }
    if (m_sizeDirty)
        setRepaintRequired();
    updateShadow(m_sizeDirty);
    resetRepaintFlags();
}

void BaseOSGMediaItem::setRepaintRequired()
{
    const std::shared_ptr<OSGBasicScene> owner = scene();
    if (owner && owner->preloadingMediaObjects())
        return;
    setRequiresRepaint(true);
    setRequiresSceneRedisplay();
}

void BaseOSGMediaItem::setRequiresRepaint(bool required)
{
    if (m_requiresRepaint == required)
        return;
    willChange(kOSGMediaItemRequiresRepaint);
    m_requiresRepaint = required;
    didChange(kOSGMediaItemRequiresRepaint);
}

void BaseOSGMediaItem::setRepaintNotRequired() { setRequiresRepaint(false); }

void BaseOSGMediaItem::setRequiresSceneRedisplay()
{
    if (m_requiresRedisplayScene)
        return;
    willChange(kOSGMediaItemRequestingSceneRedisplay);
    m_requiresRedisplayScene = true;
    didChange(kOSGMediaItemRequestingSceneRedisplay);
}

void BaseOSGMediaItem::resetRepaintFlags()
{
    m_sizeDirty = false;
    m_requiresRepaint = false;
    m_requiresRedisplayScene = false;
}

// --- A new OpenGL context -------------------------------------------------------------

void BaseOSGMediaItem::openGLStateHasBeenReinitialized(double backingScaleFactor)
{
    GraphGuard guard(*this);
    m_requiresRepaint = true;
    m_lastShadowSize = QSizeF();
    clearShadowRenderCaches();
    checkScaleOfScreenAndAdjustGeometries(static_cast<float>(backingScaleFactor));
    updateShadow(true);
}

// --- Life cycle ----------------------------------------------------------------------

void BaseOSGMediaItem::openGLContextMasterIsBeingReleased(OSGOpenGLContextMaster &)
{
    GraphGuard guard(*this);
    resetColorCorrectionData();
    setRepaintRequired();
}

void BaseOSGMediaItem::freeResourcesAfterItemRemovedFromOSGGraph()
{
    if (const std::shared_ptr<OSGOpenGLContextMaster> master = openglMaster())
        master->deregisterOSGOpenGLSlave(this);
    removeObserversFromSegment();
}

// --- Names and kinds --------------------------------------------------------------------

std::string BaseOSGMediaItem::getDerivedName(const char *suffix) const
{
    const std::shared_ptr<BasicSegment> owner = segment();
    const QString base = !owner ? QString() : (owner->hasName() ? owner->name() : owner->uid());
    return plat::format("%@-%@", base, QString::fromUtf8(suffix)).toLatin1().toStdString();
}

std::shared_ptr<AssetSegment> BaseOSGMediaItem::asAssetSegment() const
{
    return std::dynamic_pointer_cast<AssetSegment>(segment());
}

std::shared_ptr<ScreencastSegment> BaseOSGMediaItem::asScreencastSegment() const
{
    return std::dynamic_pointer_cast<ScreencastSegment>(segment());
}

osg::Vec2Array *BaseOSGMediaItem::reverseArray(const osg::Vec2Array *array)
{
    auto *reversed = new osg::Vec2Array;
    if (array)
        reversed->assign(array->rbegin(), array->rend());
    return reversed;
}

unsigned BaseOSGMediaItem::rootNodeMask() const { return m_root ? m_root->getNodeMask() : 0u; }

unsigned BaseOSGMediaItem::visibleObjectNodeMask() const
{
    return m_visibleObject ? m_visibleObject->getNodeMask() : 0u;
}

QString BaseOSGMediaItem::description() const
{
    const std::shared_ptr<BasicSegment> owner = segment();
    return plat::format("<%s %p: %@>", typeid(*this).name(), static_cast<const void *>(this),
                        owner ? owner->readableUID() : QStringLiteral("no segment"));
}

const plat::PropertyTable *BaseOSGMediaItem::propertyTable() const
{
    static const plat::PropertyTable table = [] {
        plat::PropertyTable t;
        t.add<BaseOSGMediaItem>(kOSGMediaItemRequiresRepaint,
                                [](const BaseOSGMediaItem &item) { return QVariant(item.requiresRepaint()); });
        t.add<BaseOSGMediaItem>(kOSGMediaItemRequestingSceneRedisplay,
                                [](const BaseOSGMediaItem &item) { return QVariant(item.requiresRedisplayScene()); });
        t.add<BaseOSGMediaItem>(
            kEffectOpacityKey, [](const BaseOSGMediaItem &item) { return QVariant(item.effectOpacity()); },
            [](BaseOSGMediaItem &item, const QVariant &value) { item.setEffectOpacity(value.toDouble()); });
        return t;
    }();
    return &table;
}
