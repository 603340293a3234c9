// Where key-press bands, camera pictures and timestamps go on the canvas
// when they are made or reset. Translations run from the canvas centre to
// the segment's centre, x to the right and z upwards, in points.
#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"

#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include <algorithm>

namespace {

// Single-precision factors, as the overlay layout has always used them.
const double kBandWidth = double(0.8f);
const double kBandMargin = double(1.0f - 0.8f);
const double kStampWidth = double(0.2f);
const double kStampHeight = double(0.1f);

QSizeF canvasOf(const GroupSegment &group)
{
    const auto project = group.project();
    const auto canvas = project ? project->projectCanvasSize() : nullptr;
    return canvas ? canvas->sizeInPoints() : QSizeF();
}

// Fits the text's font to its height, then five points smaller.
void shrinkFontToFit(TextSegment &text)
{
    text.recomputeFontSizeToFitHeight();
    QFont font = text.font();
    font.setPointSizeF(std::max(1.0, font.pointSizeF() - 5));
    text.setFontWithNoKVO(font);
}

} // namespace

void GroupSegment::setDefaultsForNewKeypressSegment(const SegmentPtr &keypress)
{
    resetScaleForKeypressSegment(keypress);
    resetTranslationForKeypressSegment(keypress);
}

void GroupSegment::resetScaleForKeypressSegment(const SegmentPtr &keypress)
{
    if (!keypress)
        return;
    const QSizeF canvas = canvasOf(*this);
    keypress->setSize(ZephroSize::sizeWithPoints(QSizeF(kBandWidth * canvas.width(), 0.125 * canvas.height()), 1.0));
    keypress->setScale(QLXVector3::identity());
    if (auto text = std::dynamic_pointer_cast<TextSegment>(keypress))
        shrinkFontToFit(*text);
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Keypress will be placed into %@",
           QStringLiteral("{{%1, %2}, {%3, %4}}")
               .arg(0.1 * canvas.width())
               .arg(0.8 * canvas.height())
               .arg(kBandWidth * canvas.width())
               .arg(0.125 * canvas.height()));
}

void GroupSegment::resetTranslationForKeypressSegment(const SegmentPtr &keypress)
{
    if (!keypress)
        return;
    const QSizeF canvas = canvasOf(*this);
    const double left = kBandMargin * canvas.width() * 0.5;
    const double top = double(0.8f) * canvas.height();
    const double width = kBandWidth * canvas.width();
    const double height = 0.125 * canvas.height();
    const double x = (left + width / 2) - canvas.width() / 2;
    const double z = height / 2 - (top + height / 2 - canvas.height() / 2);
    const auto current = keypress->translation();
    keypress->setTranslation(QLXVector3::vectorWithX(x, current ? current->y() : 0, z));
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "KeyPress positioned to %dx%d", int(x), int(z));
}

void GroupSegment::setDefaultsForNewCameraSegment(const SegmentPtr &camera, const ZephroSize &compositionSize)
{
    resetScaleForCameraSegment(camera, compositionSize);
    resetTranslationForCameraSegment(camera, compositionSize);
}

void GroupSegment::resetScaleForCameraSegment(const SegmentPtr &camera, const ZephroSize &compositionSize)
{
    if (!camera)
        return;
    const auto size = camera->size();
    const double cameraWidth = size ? size->sizeInPoints().width() : 0;
    const double compositionWidth = compositionSize.sizeInPoints().width();
    if (cameraWidth <= 0 || compositionWidth <= 0)
        return;
    camera->setScale(QLXVector3::identity());
    const double u = 1.0 / (cameraWidth / (0.25 * compositionWidth));
    camera->setUniformScale(u);
    camera->setBorderRadius(int(5.0 / u));
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Scale by %2.2lf to give %@", u,
           camera->scaledSize() ? camera->scaledSize()->description() : QString());
}

void GroupSegment::resetTranslationForCameraSegment(const SegmentPtr &camera, const ZephroSize &compositionSize)
{
    if (!camera)
        return;
    const auto scaled = camera->scaledSize();
    const QSizeF shown = scaled ? scaled->sizeInPoints() : QSizeF();
    const QSizeF composition = compositionSize.sizeInPoints();
    const double x = composition.width() / 2 - shown.width() / 2 - 20;
    const double z = composition.height() / 2 - shown.height() / 2 - 20;
    const auto current = camera->translation();
    camera->setTranslation(QLXVector3::vectorWithX(x, current ? current->y() : 0, z));
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Set translation for %@/%@ to: %@. Scale", camera->readableUID(),
           camera->name(), QStringLiteral("(%1, %2)").arg(x).arg(z));
}

void GroupSegment::setDefaultsForNewTimestampSegment(const SegmentPtr &timestamp)
{
    resetScaleForTimestampSegment(timestamp);
    resetTranslationForTimestampSegment(timestamp);
}

void GroupSegment::resetScaleForTimestampSegment(const SegmentPtr &timestamp)
{
    if (!timestamp)
        return;
    const QSizeF canvas = canvasOf(*this);
    const double width = kStampWidth * canvas.width();
    const double height = kStampHeight * canvas.height();
    timestamp->setSize(ZephroSize::sizeWithPoints(QSizeF(width, height), 1.0));
    timestamp->setScale(QLXVector3::identity());
    if (auto text = std::dynamic_pointer_cast<TextSegment>(timestamp)) {
        shrinkFontToFit(*text);
        const int padding = int(std::max(width / 10, height / 3));
        text->recomputeSizeToFitFontWidthAndHeightWithPaddingPoints(2 * padding, padding, true);
    }
}

void GroupSegment::resetTranslationForTimestampSegment(const SegmentPtr &timestamp)
{
    if (!timestamp)
        return;
    const QSizeF canvas = canvasOf(*this);
    const auto size = timestamp->size();
    const QSizeF box = size ? size->sizeInPoints() : QSizeF();
    const double x = canvas.width() - box.width() / 2 - canvas.width() / 2;
    const double z = -(canvas.height() - box.height() / 2 - canvas.height() / 2);
    const auto current = timestamp->translation();
    timestamp->setTranslation(QLXVector3::vectorWithX(x, current ? current->y() : 0, z));
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Timestamp positioned to %dx%d", int(x), int(z));
}
