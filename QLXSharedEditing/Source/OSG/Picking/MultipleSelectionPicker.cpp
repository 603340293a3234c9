#include "QLXSharedEditing/Source/OSG/Picking/MultipleSelectionPicker.h"

#include "QLXSharedEditing/Source/OSG/Draggers/TranslateScalePlaneDragger.h"
#include "QLXSharedEditing/Source/OSG/Media Items/BaseOSGMediaItem.h"
#include "QLXSharedEditing/Source/OSG/Media Items/PointerToMediaItem.h"
#include "QLXSharedEditing/Source/OSG/OSGOpenGLView.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/OSG/Picking/MultipleSelectionProcessor.h"
#include "QLXSharedEditing/Source/OSG/Utils/OSGUtils.h"

#include "QLXShared/Source/Utils/HostTime.h"

#include <osg/BoundingBox>
#include <osg/PolygonMode>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/PolytopeIntersector>
#include <osgViewer/View>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kPickerLeftShiftKey = 0xFFE1;
constexpr unsigned kPickerLeftShiftMask = 1;
// A click picks through a one-unit square around the press: a polytope of
// no area finds nothing reliably.
constexpr float kPickerPointHalfSize = 0.5f;

} // namespace

MultipleSelectionPicker::MultipleSelectionPicker(const std::shared_ptr<OSGProjectScene> &scene)
    : m_processor(MultipleSelectionProcessor::initWithProject(scene))
    , m_scene(scene)
{
    setName("MultipleSelectionPicker");
    createLasso();
}

MultipleSelectionPicker::~MultipleSelectionPicker()
{
    m_scene.reset();
    m_processor.reset();
    m_lassoGeode = nullptr;
    m_lassoGeometry = nullptr;
    m_activeDragger = nullptr;
}

void MultipleSelectionPicker::createLasso()
{
    m_lassoGeometry = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array(4);
    m_lassoGeometry->setVertexArray(vertices.get());
    m_lassoGeometry->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 4));
    OSGUtils::setGeometryColor(m_lassoGeometry.get(), *k_Color_White);
    m_lassoGeometry->setUseVertexBufferObjects(true);
    osg::ref_ptr<osg::PolygonMode> outline = new osg::PolygonMode(osg::PolygonMode::FRONT_AND_BACK,
                                                                  osg::PolygonMode::LINE);
    m_lassoGeometry->getOrCreateStateSet()->setAttributeAndModes(outline.get(), osg::StateAttribute::ON
                                                                                    | osg::StateAttribute::OVERRIDE);
    m_lassoGeometry->setInitialBound(osg::BoundingBox(100, 100, 100, 1000, 1000, 1000));
    m_lassoGeometry->dirtyBound();
    m_lassoGeode = new osg::Geode;
    m_lassoGeode->setName("Selection Lasso Geode");
    m_lassoGeode->addDrawable(m_lassoGeometry.get());
}

void MultipleSelectionPicker::updateLasso()
{
    auto *vertices = dynamic_cast<osg::Vec3Array *>(m_lassoGeometry->getVertexArray());
    if (!vertices || vertices->size() < 4)
        return;
    const float minX = std::min(m_pushPosition.x(), m_currentPosition.x());
    const float maxX = std::max(m_pushPosition.x(), m_currentPosition.x());
    const float minY = std::min(m_pushPosition.y(), m_currentPosition.y());
    const float maxY = std::max(m_pushPosition.y(), m_currentPosition.y());
    (*vertices)[0] = osg::Vec3f(minX, minY, 0);
    (*vertices)[1] = osg::Vec3f(maxX, minY, 0);
    (*vertices)[2] = osg::Vec3f(maxX, maxY, 0);
    (*vertices)[3] = osg::Vec3f(minX, maxY, 0);
    vertices->dirty();
}

std::shared_ptr<BaseOSGMediaItem> MultipleSelectionPicker::findItemInNodePath(const osg::NodePath &path)
{
    for (const osg::Node *node : path) {
        if (const auto *pointer = node ? dynamic_cast<const PointerToMediaItem *>(node->getUserData()) : nullptr)
            return pointer->item();
    }
    return nullptr;
}

bool MultipleSelectionPicker::isDraggerWithinNodePath(const osg::NodePath &path, const osg::Node *node)
{
    return std::find(path.begin(), path.end(), node) != path.end();
}

void MultipleSelectionPicker::findMediaItemsUnderMouse(const osgGA::GUIEventAdapter &event,
                                                       osgGA::GUIActionAdapter &action)
{
    auto *view = dynamic_cast<osgViewer::View *>(&action);
    osg::Camera *camera = view ? view->getCamera() : nullptr;
    if (!camera)
        return;
    const float x0 = m_pushPosition.x();
    const float y0 = m_pushPosition.y();
    const float x1 = m_currentPosition.x();
    const float y1 = m_currentPosition.y();
    const bool over = std::fabs(x0 - x1) > 1.0f || std::fabs(y0 - y1) > 1.0f;
    const bool dragging = event.getEventType() == osgGA::GUIEventAdapter::DRAG;
    osg::ref_ptr<osgUtil::PolytopeIntersector> picker =
        dragging ? new osgUtil::PolytopeIntersector(osgUtil::Intersector::WINDOW, std::min(x0, x1), std::min(y0, y1),
                                                    std::max(x0, x1), std::max(y0, y1))
                 : new osgUtil::PolytopeIntersector(osgUtil::Intersector::WINDOW, x0 - kPickerPointHalfSize,
                                                    y0 - kPickerPointHalfSize, x0 + kPickerPointHalfSize,
                                                    y0 + kPickerPointHalfSize);
    picker->setDimensionMask(osgUtil::PolytopeIntersector::DimTwo);
    osgUtil::IntersectionVisitor visitor(picker.get());
    visitor.setTraversalMask(static_cast<osg::Node::NodeMask>(k_QLX_Pickable));
    camera->accept(visitor);

    MultipleSelectionProcessor::ItemList items;
    for (const osgUtil::PolytopeIntersector::Intersection &hit : picker->getIntersections()) {
        const std::shared_ptr<BaseOSGMediaItem> item = findItemInNodePath(hit.nodePath);
        if (!item || item->hiddenFromRenderer() || !item->selectable())
            continue;
        if (std::find(items.begin(), items.end(), item) == items.end())
            items.push_back(item);
    }
    _ClickState state;
    state.isMouseUp = event.getEventType() == osgGA::GUIEventAdapter::RELEASE;
    state.isMouseDown = event.getEventType() == osgGA::GUIEventAdapter::PUSH;
    state.isMouseDragging = dragging;
    state.isDragOverThreshold = over;
    state.isSinglePointClick = !over;
    state.x = static_cast<std::int32_t>(m_currentPosition.x());
    state.y = static_cast<std::int32_t>(m_currentPosition.y());
    state.timeStamp = qlx_useconds();
    state.keyState.isShiftKeyDown = m_shiftHeld;
    m_processor->processObjectSelection(items, state);
}

bool MultipleSelectionPicker::offerPressToDragger(osgManipulator::Dragger *dragger,
                                                  const osgUtil::LineSegmentIntersector::Intersection &hit,
                                                  const osgGA::GUIEventAdapter &event, osgGA::GUIActionAdapter &action)
{
    auto *handles = dynamic_cast<TranslateScalePlaneDragger *>(dragger);
    if (!handles)
        return false;
    handles->setIntersection(hit.nodePath, osg::Vec3f(hit.getLocalIntersectPoint()));
    if (!handles->handle(event, action))
        return false;
    m_activeDragger = dragger;
    return true;
}

bool MultipleSelectionPicker::handle(const osgGA::GUIEventAdapter &event, osgGA::GUIActionAdapter &action,
                                     osg::Object *, osg::NodeVisitor *)
{
    auto *view = dynamic_cast<osgViewer::View *>(&action);
    if (!m_enabled || !view)
        return false;
    switch (event.getEventType()) {
    case osgGA::GUIEventAdapter::KEYDOWN:
    case osgGA::GUIEventAdapter::KEYUP:
        m_shiftHeld = event.getKey() == kPickerLeftShiftKey && event.getModKeyMask() == kPickerLeftShiftMask;
        return false;
    case osgGA::GUIEventAdapter::RELEASE:
        if (m_activeDragger) {
            m_activeDragger->handle(event, action);
            m_activeDragger = nullptr;
            return false;
        }
        if (!m_selectionEnabled)
            return false;
        m_currentPosition = osg::Vec2f(event.getX(), event.getY());
        findMediaItemsUnderMouse(event, action);
        m_lassoGeode->setNodeMask(0);
        return true;
    case osgGA::GUIEventAdapter::DRAG:
        if (m_activeDragger) {
            m_activeDragger->handle(event, action);
            return false;
        }
        if (!m_selectionEnabled)
            return false;
        m_currentPosition = osg::Vec2f(event.getX(), event.getY());
        m_lassoGeode->setNodeMask(0xFF);
        updateLasso();
        findMediaItemsUnderMouse(event, action);
        return true;
    case osgGA::GUIEventAdapter::PUSH: {
        const int button = event.getButton();
        if (button == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON) {
            osgUtil::LineSegmentIntersector::Intersections hits;
            if (view->computeIntersections(event, hits, static_cast<osg::Node::NodeMask>(k_QLX_Dragger))) {
                for (const osgUtil::LineSegmentIntersector::Intersection &hit : hits) {
                    const std::shared_ptr<BaseOSGMediaItem> item = findItemInNodePath(hit.nodePath);
                    auto *handles = item ? dynamic_cast<TranslateScalePlaneDragger *>(item->getDragger()) : nullptr;
                    if (!handles || item->hiddenFromRenderer())
                        continue;
                    const bool onHandle = isDraggerWithinNodePath(hit.nodePath, handles->currentScaleDragger())
                                          || isDraggerWithinNodePath(hit.nodePath, handles->rotateHandle());
                    if (onHandle && offerPressToDragger(handles, hit, event, action))
                        break;
                }
            }
        } else if (button != osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON) {
            return false;
        }
        if (m_activeDragger)
            return false;
        m_pushPosition = m_currentPosition = osg::Vec2f(event.getX(), event.getY());
        if (m_selectionEnabled)
            findMediaItemsUnderMouse(event, action);
        const std::shared_ptr<OSGProjectScene> scene = m_scene.lock();
        const auto selected = scene ? scene->selectedOSGObjects() : OSGBasicScene::ItemList {};
        for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
            const auto item = std::dynamic_pointer_cast<BaseOSGMediaItem>(*it);
            osgManipulator::Dragger *dragger = item ? item->getDragger() : nullptr;
            if (!dragger || item->hiddenFromRenderer())
                continue;
            const osg::NodePathList paths = dragger->getParentalNodePaths();
            if (paths.empty()) {
                std::fprintf(stderr, "Parent node path list is zero? Odd... Dragger node mask: %d\n",
                             static_cast<int>(dragger->getNodeMask()));
                for (unsigned i = 0; i < dragger->getNumParents(); ++i) {
                    const osg::Group *parent = dragger->getParent(i);
                    std::fprintf(stderr, " parent %ld = %ld. Node mask: %d\n", static_cast<long>(i),
                                 static_cast<long>(reinterpret_cast<std::intptr_t>(parent)),
                                 static_cast<int>(parent->getNodeMask()));
                }
                continue;
            }
            osgUtil::LineSegmentIntersector::Intersections hits;
            if (view->computeIntersections(event, paths.front(), hits, static_cast<osg::Node::NodeMask>(k_QLX_Dragger))
                && offerPressToDragger(dragger, *hits.begin(), event, action))
                return true;
        }
        return true;
    }
    default: return false;
    }
}
