#include "Recording/RecordingOSGHelper.h"

#include "Recording/ColorAndFadeTextureOverTimeCallback.h"

#include "QLXSharedEditing/Source/OSG/Utils/OSGUtils.h"
#include "QLXSharedEditing/Source/Visualization/MouseAnimationManager.h"

#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedModern/Vector/QLXVector3.h"

#include "QLXShared/Source/Localization/LocalizationBundle.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Input/InputEvent.h"
#include "Platform/Input/ModifierFlags.h"
#include "Platform/Input/SpecialKeyGlyphs.h"
#include "Platform/Input/VirtualKey.h"

#include <osg/BlendFunc>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/Program>
#include <osg/Texture2D>
#include <osg/observer_ptr>

#include <map>
#include <mutex>

const QString kKelvaneSegmentMouseClickLabel = QStringLiteral("mouseClickLabel");

const char *const RecordingOSGHelper::kClickAnimationGeodeName = "click animation";
const char *const RecordingOSGHelper::kClickDrawableName = "click drawable";
const char *const RecordingOSGHelper::kClickPrimerName = "click marker primer";
const char *const RecordingOSGHelper::kLabelPrimerName = "label primer";

namespace {

osg::Matrixd recordingClickTranslation(const QPointF &position)
{
    const float half = float(RecordingOSGHelper::kClickMarkerSize / 2.0);
    return osg::Matrixd::translate(float(position.x()) - half, 0.0f, float(position.y()) - half);
}

QString recordingLocalized(const QString &text)
{
    const auto bundle = LocalizationBundle::mainBundle();
    return bundle ? bundle->localizedStringForKey(text, text, QStringLiteral("Localizable")) : text;
}

constexpr std::int64_t kRecordingEscapeKeyCode = 53;
constexpr std::int64_t kRecordingSpaceKeyCode = 49;
constexpr double kRecordingLabelGap = 10.0;
constexpr int kRecordingLabelPadding = 10;

// The texture of a marker picture, one for every marker that shows it: a
// click reads, decodes and uploads no picture of its own (each marker's
// colour and fade are its quad's colour). The picture is read without the
// lock; the map is never destroyed, as markers may outlive static clean-up.
osg::ref_ptr<osg::Texture2D> clickMarkerTexture(const QString &path)
{
    static std::mutex lock;
    static auto *const textures = new std::map<QString, osg::ref_ptr<osg::Texture2D>>();
    {
        std::lock_guard guard(lock);
        const auto found = textures->find(path);
        if (found != textures->end())
            return found->second;
    }
    const osg::ref_ptr<osg::Image> image = OSGUtils::imageWithFileAtPath(path, true);
    if (!image)
        return nullptr;
    osg::ref_ptr<osg::Texture2D> made = new osg::Texture2D(image.get());
    std::lock_guard guard(lock);
    return textures->emplace(path, made).first->second;
}

} // namespace

osg::ref_ptr<osg::MatrixTransform> RecordingOSGHelper::createMouseAnimationNode(const QString &style,
                                                                                const QPointF &position,
                                                                                double animationSeconds,
                                                                                const QColor &color,
                                                                                std::function<bool()> *expiryTest)
{
    // Premultiplied, as the marker's blending (ONE, ONE_MINUS_SRC_ALPHA)
    // expects: a straight picture would light up its clear parts.
    const QString path = MouseAnimationManager::pathForAnimationImage(style);
    const osg::ref_ptr<osg::Texture2D> texture = path.isEmpty() ? nullptr : clickMarkerTexture(path);
    if (!texture) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Mouse click anim named %@ cannot be found on disk. Won't animate",
               style);
        return nullptr;
    }
    const float size = float(kClickMarkerSize);
    osg::ref_ptr<osg::Geometry> quad = osg::createTexturedQuadGeometry(osg::Vec3(0, 0, 0), osg::Vec3(size, 0, 0),
                                                                       osg::Vec3(0, 0, size), 0.0f, 0.0f, 1.0f, 1.0f);
    quad->setName(kClickDrawableName);
    quad->setUseDisplayList(false);
    quad->setDataVariance(osg::Object::DYNAMIC);
    osg::ref_ptr<ColorAndFadeTextureOverTimeCallback> callback = new ColorAndFadeTextureOverTimeCallback(
        animationSeconds, color);
    quad->setUpdateCallback(callback.get());

    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->setName(kClickAnimationGeodeName);
    geode->addDrawable(quad.get());
    osg::StateSet *state = geode->getOrCreateStateSet();
    state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    state->setTextureAttributeAndModes(0, texture.get(), osg::StateAttribute::ON);
    state->setAttributeAndModes(new osg::BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA), osg::StateAttribute::ON);
    // No shader of an enclosing node applies: fixed-function drawing.
    state->setAttribute(new osg::Program, osg::StateAttribute::ON | osg::StateAttribute::PROTECTED);

    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform(recordingClickTranslation(position));
    transform->addChild(geode.get());

    if (expiryTest) {
        // Refers to the callback without holding it: a marker gone is expired.
        osg::observer_ptr<ColorAndFadeTextureOverTimeCallback> observed(callback.get());
        *expiryTest = [observed] {
            osg::ref_ptr<ColorAndFadeTextureOverTimeCallback> live;
            return !observed.lock(live) || live->expired();
        };
    }
    return transform;
}

void RecordingOSGHelper::notifyExistingAnimationsOfMouseUp(osg::Node *root)
{
    if (!root)
        return;
    OSGUtils::findNodesWithName(kClickAnimationGeodeName, root, [](osg::Node *node) {
        auto *geode = node->asGeode();
        osg::Geometry *geometry = geode ? OSGUtils::findGeometryNamed(kClickDrawableName, geode) : nullptr;
        if (!geometry)
            return;
        if (auto *fade = dynamic_cast<ColorAndFadeTextureOverTimeCallback *>(geometry->getUpdateCallback()))
            fade->mouseHasBeenReleased();
    });
}

void RecordingOSGHelper::updateMouseAnimationPosition(const QPointF &position, osg::Node *root)
{
    if (!root)
        return;
    osg::Node *newest = OSGUtils::findLastNodeWithName(kClickAnimationGeodeName, root);
    if (!newest || newest->getNumParents() == 0)
        return;
    if (auto *transform = dynamic_cast<osg::MatrixTransform *>(newest->getParent(0)))
        transform->setMatrix(recordingClickTranslation(position));
}

QPointF RecordingOSGHelper::convertPointFromGlobalToScreenFrame(const QPointF &point, const QRectF &screenFrameInPoints)
{
    return point - screenFrameInPoints.topLeft();
}

QString RecordingOSGHelper::modifierFlagsText(quint64 flags)
{
    QString text;
    if (flags & plat::ModifierFlags::kControl)
        text += QChar(0x2303);
    if (flags & plat::ModifierFlags::kOption)
        text += QChar(0x2325);
    if (flags & plat::ModifierFlags::kShift)
        text += QChar(0x21E7);
    if (flags & plat::ModifierFlags::kCommand)
        text += QChar(0x2318);
    return text;
}

QString RecordingOSGHelper::keyText(const plat::InputEvent &event)
{
    const QString glyph = plat::SpecialKeyGlyphs::glyphForKeyCode(event.keyCode);
    if (!glyph.isNull())
        return glyph;
    return event.charactersIgnoringModifiers.toUpper();
}

QString RecordingOSGHelper::labelTextForClick(const plat::InputEvent &event, const MouseLabelOptions &options)
{
    QString text;
    if (options.showMouseClickModifiers)
        text += modifierFlagsText(event.modifierFlags);
    if (options.showMouseClickName) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        if (event.type == plat::InputEventType::LeftMouseDown)
            text += recordingLocalized(QStringLiteral("Left click"));
        else if (event.type == plat::InputEventType::RightMouseDown)
            text += recordingLocalized(QStringLiteral("Right click"));
        else
            text += recordingLocalized(QStringLiteral("Middle click"));
    }
    if (options.showMouseClickCount && (event.clickCount > 1 || !options.showMouseClickName)) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += QStringLiteral("(%1)").arg(event.clickCount);
    }
    return text;
}

QString RecordingOSGHelper::labelTextForKeypress(const plat::InputEvent &event)
{
    QString modifiers = modifierFlagsText(event.modifierFlags);
    QString key = keyText(event);
    // Shift and nothing else (Caps Lock included): a key whose shifted
    // character differs from its name shows that character alone.
    if ((event.modifierFlags & 0xFFFF0000u) == plat::ModifierFlags::kShift && !key.isEmpty()
        && plat::SpecialKeyGlyphs::glyphForKeyCode(event.keyCode).isNull() && !key.at(0).isLetter()) {
        modifiers.clear();
    }
    if (event.keyCode == kRecordingEscapeKeyCode)
        key = QString(QChar(0x241B));
    else if (event.keyCode == kRecordingSpaceKeyCode)
        key = QString(QChar(0x2423));
    return modifiers + key;
}

bool RecordingOSGHelper::updateMouseLabelSegmentWithText(const QString &text, GroupSegment &project)
{
    if (text.isEmpty())
        return false;
    auto label = std::dynamic_pointer_cast<TextSegment>(project.lookupSegmentWithName(kKelvaneSegmentMouseClickLabel));
    if (!label)
        return false;
    label->setText(text);
    label->recomputeSizeToFitFontWidthAndHeightWithPaddingPoints(kRecordingLabelPadding, true);
    return true;
}

void RecordingOSGHelper::updateMouseLabelSegmentPosition(const QPointF &point, GroupSegment &project)
{
    auto label = std::dynamic_pointer_cast<TextSegment>(project.lookupSegmentWithName(kKelvaneSegmentMouseClickLabel));
    if (!label)
        return;
    const float below = float((label->fontSize() + kClickMarkerSize) * 0.5 + kRecordingLabelGap);
    label->setTranslation(QLXVector3::vectorWithX(float(point.x()), 0.0f, float(point.y()) - below));
}
