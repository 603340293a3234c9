#pragma once
// The handles of a line of separate points: one handle per end point (flat
// pictures, green for the first point, red for the last) joined by a dashed
// line. Dragging a handle moves that point of the line provider by the
// drag's offset, as one undo step per drag when undo support is set.
//
// Threads: the main thread (the viewer's event traversal).
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/Draggers/RetinaAwareObject.h"

#include <osg/Geometry>
#include <osgManipulator/Translate2DDragger>

#include <QtCore/QString>

#include <map>
#include <memory>

class LineDraggerProvider;
class OSGMediaUndo;
class QLXVector3;

class QLXSHAREDEDITING_EXPORT SinglePointTranslationDragger : public osgManipulator::Translate2DDragger,
                                                              public RetinaAwareObject
{
public:
    SinglePointTranslationDragger();

    osg::Object *cloneType() const override { return new SinglePointTranslationDragger; }
    bool isSameKindAs(const osg::Object *object) const override
    {
        return dynamic_cast<const SinglePointTranslationDragger *>(object) != nullptr;
    }
    const char *className() const override { return "SinglePointTranslationDragger"; }

    void setupDefaultGeometry(float scale);
    osg::Group *createHandleScene(float scale, _handleType type);
    void setHandleColor(const osg::Vec4 &colour);
    void setTranslation(const osg::Vec3f &point);
    bool updateGeometryForCurrentScreen(float backingScale, _handleType type) override;
    osg::Group *handleGroup() const { return m_handleGroup.get(); }

protected:
    ~SinglePointTranslationDragger() override;

private:
    osg::ref_ptr<osg::Group> m_handleGroup;
};

class QLXSHAREDEDITING_EXPORT LineDragger : public osgManipulator::CompositeDragger, public RetinaAwareObject
{
public:
    LineDragger();

    osg::Object *cloneType() const override { return new LineDragger; }
    bool isSameKindAs(const osg::Object *object) const override
    {
        return dynamic_cast<const LineDragger *>(object) != nullptr;
    }
    const char *className() const override { return "LineDragger"; }

    void setupDefaultGeometry(float scale);
    osg::Group *createJoiningLine();
    void setLineProvider(const std::weak_ptr<LineDraggerProvider> &provider);
    void updateGeometry();
    void setUndoSupport(const std::shared_ptr<OSGMediaUndo> &undo, const QString &actionName);
    std::function<void(const osgManipulator::MotionCommand &)> createHandler(unsigned index);
    void forwardMotionCommandToAllPoints(osgManipulator::MotionCommand &command);
    bool updateGeometryForCurrentScreen(float backingScale, _handleType type) override;

    SinglePointTranslationDragger *firstPointHandle() const { return m_first.get(); }
    SinglePointTranslationDragger *lastPointHandle() const { return m_last.get(); }
    osg::Geometry *line() const { return m_line.get(); }
    osg::Geometry *lineShadow() const { return m_lineShadow.get(); }

protected:
    ~LineDragger() override;

private:
    osg::ref_ptr<SinglePointTranslationDragger> m_first;
    osg::ref_ptr<SinglePointTranslationDragger> m_last;
    osg::ref_ptr<osg::Geometry> m_line;
    osg::ref_ptr<osg::Geometry> m_lineShadow;
    // The start copy of each point being dragged, by point index.
    std::shared_ptr<std::map<unsigned, std::shared_ptr<QLXVector3>>> m_startPoints;
    std::weak_ptr<LineDraggerProvider> m_provider;
};
