#include "QLXSharedEditing/Source/OSG/Draggers/LineDragger.h"

#include "QLXSharedEditing/Source/Model/LineDraggerProvider.h"
#include "QLXSharedEditing/Source/OSG/Callbacks/BlockUpdateCallback.h"
#include "QLXSharedEditing/Source/OSG/Categories/QLXVector3OSG.h"

#include "QLXSharedModern/Vector/QLXVector3.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include <osg/BlendFunc>
#include <osg/ColorMask>
#include <osg/LineStipple>
#include <osg/LineWidth>
#include <osg/Material>
#include <osg/PolygonMode>
#include <osg/Stencil>
#include <osgManipulator/Command>

LineDraggerProvider::~LineDraggerProvider() = default;

// --- SinglePointTranslationDragger ---------------------------------------------------

SinglePointTranslationDragger::SinglePointTranslationDragger() = default;

SinglePointTranslationDragger::~SinglePointTranslationDragger() = default;

osg::Group *SinglePointTranslationDragger::createHandleScene(float scale, _handleType type)
{
    m_handleGroup = OSGConfig::createSelectionHandleGroup(scale, type);
    m_handleGroup->setName("Simple Single Node Handle");
    auto *holder = new osg::Group;
    holder->addChild(OSGConfig::createScreenFacingScaledSelectionHandle(m_handleGroup.get()));
    return holder;
}

void SinglePointTranslationDragger::setupDefaultGeometry(float scale)
{
    removeChildren(0, getNumChildren());
    addChild(createHandleScene(scale, kHandleTypeFlat));
}

void SinglePointTranslationDragger::setHandleColor(const osg::Vec4 &colour)
{
    setColor(colour);
    OSGConfig::setColourOfSelectionHandleGeode(m_handleGroup.get(), colour);
}

void SinglePointTranslationDragger::setTranslation(const osg::Vec3f &point)
{
    setMatrix(osg::Matrixd::translate(point));
}

bool SinglePointTranslationDragger::updateGeometryForCurrentScreen(float backingScale, _handleType type)
{
    return OSGConfig::updateGeometryOfHandleNode(m_handleGroup.get(), backingScale, type);
}

// --- LineDragger ---------------------------------------------------------------------

namespace {

void styleJoiningLine(osg::Geometry *line, const osg::Vec4 &diffuse, float width, int bin)
{
    osg::StateSet *state = line->getOrCreateStateSet();
    auto *material = new osg::Material;
    material->setDiffuse(osg::Material::FRONT_AND_BACK, diffuse);
    state->setAttributeAndModes(material, osg::StateAttribute::ON);
    state->setAttributeAndModes(new osg::LineWidth(width), osg::StateAttribute::ON);
    state->setRenderBinDetails(bin, "RenderBin");
    line->setUseVertexBufferObjects(true);
    line->setUseDisplayList(false);
}

} // namespace

LineDragger::LineDragger()
    : m_first(new SinglePointTranslationDragger)
    , m_last(new SinglePointTranslationDragger)
    , m_startPoints(std::make_shared<std::map<unsigned, std::shared_ptr<QLXVector3>>>())
{
    // Each point handle's commands go to its own callbacks.
    for (SinglePointTranslationDragger *point : {m_first.get(), m_last.get()}) {
        addChild(point);
        addDragger(point);
        point->setParentDragger(point);
    }
}

LineDragger::~LineDragger() = default;

osg::Group *LineDragger::createJoiningLine()
{
    auto *group = new osg::Group;
    osg::StateSet *state = group->getOrCreateStateSet();
    state->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
    state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    state->setMode(GL_LINE_SMOOTH, osg::StateAttribute::ON);
    state->setAttributeAndModes(new osg::BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA), osg::StateAttribute::ON);
    auto *stencil = new osg::Stencil;
    stencil->setFunction(osg::Stencil::NOTEQUAL, k_QLX_Stencil_2, k_QLX_Stencil_2);
    stencil->setOperation(osg::Stencil::KEEP, osg::Stencil::KEEP, osg::Stencil::KEEP);
    state->setAttributeAndModes(stencil, osg::StateAttribute::ON);
    state->setAttribute(new osg::ColorMask(true, true, true, true));
    state->setAttributeAndModes(new osg::PolygonMode(osg::PolygonMode::FRONT_AND_BACK, osg::PolygonMode::LINE),
                                osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    m_lineShadow = new osg::Geometry;
    styleJoiningLine(m_lineShadow.get(), osg::Vec4(0, 0, 0, 0.25f), 5.0f, 0);
    m_line = new osg::Geometry;
    styleJoiningLine(m_line.get(), osg::Vec4(1, 1, 1, 0.9f), 3.0f, 1);
    m_line->getOrCreateStateSet()->setAttributeAndModes(new osg::LineStipple(5, 0x0FFF), osg::StateAttribute::ON);
    auto *geode = new osg::Geode;
    geode->addDrawable(m_lineShadow.get());
    geode->addDrawable(m_line.get());
    group->addChild(geode);
    return group;
}

void LineDragger::setupDefaultGeometry(float scale)
{
    m_first->setupDefaultGeometry(scale);
    m_last->setupDefaultGeometry(scale);
    addChild(createJoiningLine());
    m_first->setHandleColor(osg::Vec4(0, 1, 0, 1));
    m_last->setHandleColor(osg::Vec4(1, 0, 0, 1));
}

void LineDragger::setLineProvider(const std::weak_ptr<LineDraggerProvider> &provider)
{
    m_provider = provider;
    updateGeometry();
}

void LineDragger::updateGeometry()
{
    const std::shared_ptr<LineDraggerProvider> provider = m_provider.lock();
    if (!m_first || !m_last || !m_line || !m_lineShadow || !provider)
        return;
    if (const auto first = provider->firstPoint())
        m_first->setTranslation(QLXVector3OSG::asOSGVec3(*first));
    if (const auto last = provider->lastPoint())
        m_last->setTranslation(QLXVector3OSG::asOSGVec3(*last));
    auto *vertices = new osg::Vec3Array;
    vertices->push_back(m_first->getMatrix().getTrans());
    vertices->push_back(m_last->getMatrix().getTrans());
    const auto colours = [](float alpha) {
        auto *array = new osg::Vec4Array;
        array->push_back(osg::Vec4(0, 1, 0, alpha));
        array->push_back(osg::Vec4(1, 0, 0, alpha));
        return array;
    };
    m_line->setVertexArray(vertices);
    m_line->setColorArray(colours(1.0f), osg::Array::BIND_PER_VERTEX);
    m_lineShadow->setVertexArray(vertices);
    m_lineShadow->setColorArray(colours(0.5f), osg::Array::BIND_PER_VERTEX);
    for (osg::Geometry *geometry : {m_line.get(), m_lineShadow.get()}) {
        if (geometry->getNumPrimitiveSets() == 0)
            geometry->addPrimitiveSet(new osg::DrawArrays(osg::PrimitiveSet::LINES, 0, 2));
        geometry->dirtyBound();
    }
    vertices->dirty();
}

std::function<void(const osgManipulator::MotionCommand &)> LineDragger::createHandler(unsigned index)
{
    const std::weak_ptr<LineDraggerProvider> weakProvider = m_provider;
    const auto startPoints = m_startPoints;
    return [weakProvider, startPoints, index](const osgManipulator::MotionCommand &command) {
        const std::shared_ptr<LineDraggerProvider> provider = weakProvider.lock();
        const std::shared_ptr<QLXVector3> point = provider ? provider->pointAtIndex(index) : nullptr;
        if (command.getStage() == osgManipulator::MotionCommand::START) {
            if (point)
                (*startPoints)[index] = point->copy();
            return;
        }
        if (command.getStage() != osgManipulator::MotionCommand::MOVE || !point)
            return;
        const auto start = startPoints->find(index);
        const auto *translation = dynamic_cast<const osgManipulator::TranslateInPlaneCommand *>(&command);
        if (start == startPoints->end() || !start->second || !translation)
            return;
        const osg::Vec3f offset = translation->getTranslation();
        QLXVector3OSG::setAsOSGVec3(*point, QLXVector3OSG::asOSGVec3(*start->second) + offset);
    };
}

void LineDragger::setUndoSupport(const std::shared_ptr<OSGMediaUndo> &undo, const QString &actionName)
{
    m_first->addDraggerCallback(new BlockDraggerTransformCallback(undo, actionName, createHandler(0)));
    m_last->addDraggerCallback(new BlockDraggerTransformCallback(undo, actionName, createHandler(1)));
}

void LineDragger::forwardMotionCommandToAllPoints(osgManipulator::MotionCommand &command)
{
    m_first->dispatch(command);
    m_last->dispatch(command);
}

bool LineDragger::updateGeometryForCurrentScreen(float backingScale, _handleType)
{
    const bool first = m_first->updateGeometryForCurrentScreen(backingScale, kHandleTypeFlat);
    const bool last = m_last->updateGeometryForCurrentScreen(backingScale, kHandleTypeFlat);
    if (first || last)
        QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Reset geometry of draggers");
    return first || last;
}
