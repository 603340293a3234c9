#include "QLXShared/Source/Layers/LayerConstraintsHelper.h"

#include "Platform/Layers/LayoutConstraint.h"

namespace LayerConstraintsHelper {

namespace {

using plat::LayoutConstraint;
using A = LayoutConstraint::Attribute;

const QString &super() { return LayoutConstraint::kSuperlayerName; }

void add(plat::Layer &layer, A attribute, const QString &source, A sourceAttribute, double scale, double offset)
{
    layer.addConstraint(LayoutConstraint(attribute, source, sourceAttribute, scale, offset));
}

void addToSuper(plat::Layer &layer, A attribute, double offset)
{
    add(layer, attribute, super(), attribute, 1.0, offset);
}

} // namespace

void constrainToSuperlayerWithInset(plat::Layer &layer, int inset)
{
    const double d = inset;
    layer.setConstraints({LayoutConstraint(A::MinY, super(), A::MinY, 1.0, d),
                          LayoutConstraint(A::MinX, super(), A::MinX, 1.0, d),
                          LayoutConstraint(A::Width, super(), A::Width, 1.0, -2 * d),
                          LayoutConstraint(A::Height, super(), A::Height, 1.0, -2 * d)});
}

void constrainToSuperlayer(plat::Layer &layer) { constrainToSuperlayerWithInset(layer, 0); }

void constrainToCenter(plat::Layer &layer)
{
    addToSuper(layer, A::MidX, 0);
    addToSuper(layer, A::MidY, 0);
}

void constrainToCenterWithOffsetInPixels(plat::Layer &layer, int offset)
{
    addToSuper(layer, A::MidX, 0);
    addToSuper(layer, A::MidY, offset);
}

void constrainToCenterWithVerticalOffset(plat::Layer &layer, int vertical, int horizontal)
{
    addToSuper(layer, A::MidX, horizontal);
    addToSuper(layer, A::MidY, vertical);
}

void constrainToSuperHeightWidth(plat::Layer &layer) { constrainToSuperHeightWidth(layer, 0); }

void constrainToSuperHeightWidth(plat::Layer &layer, int offset)
{
    addToSuper(layer, A::Height, offset);
    addToSuper(layer, A::Width, offset);
}

void constrainToSameWidthHeightWithCenterAtVerticalOffset(plat::Layer &layer, int vertical, int horizontal)
{
    layer.setConstraints({});
    constrainToSuperHeightWidth(layer);
    constrainToCenterWithVerticalOffset(layer, vertical, horizontal);
}

void constraintAttributeToSupelayer(plat::Layer &layer, int attribute, double offset)
{
    if (!LayoutConstraint::isValidAttribute(attribute))
        return;
    addToSuper(layer, A(attribute), offset);
}

void constrainToSuperMinY(plat::Layer &layer) { constrainToSuperMinY(layer, 0); }
void constrainToSuperMinY(plat::Layer &layer, int offset) { constraintAttributeToSupelayer(layer, A::MinY, offset); }
void constrainToSuperMaxX(plat::Layer &layer) { constrainToSuperMaxX(layer, 0); }
void constrainToSuperMaxX(plat::Layer &layer, int offset) { constraintAttributeToSupelayer(layer, A::MaxX, offset); }
void constrainToSuperMidY(plat::Layer &layer) { constrainToSuperMidY(layer, 0); }
void constrainToSuperMidY(plat::Layer &layer, int offset) { constraintAttributeToSupelayer(layer, A::MidY, offset); }
void constrainToSuperMaxY(plat::Layer &layer) { constrainToSuperMaxY(layer, 0); }
void constrainToSuperMaxY(plat::Layer &layer, int offset) { constraintAttributeToSupelayer(layer, A::MaxY, offset); }
void constrainToSuperMinYWithOffset(plat::Layer &layer, int offset)
{
    constraintAttributeToSupelayer(layer, A::MinY, offset);
}
void constrainToSuperMinX(plat::Layer &layer) { constrainToSuperMinX(layer, 0); }
void constrainToSuperMinX(plat::Layer &layer, int offset) { constraintAttributeToSupelayer(layer, A::MinX, offset); }
void constrainToSuperMidX(plat::Layer &layer) { constrainToSuperMidX(layer, 0); }
void constrainToSuperMidX(plat::Layer &layer, int offset) { constraintAttributeToSupelayer(layer, A::MidX, offset); }
void constrainToSuperHeight(plat::Layer &layer) { constrainToSuperHeight(layer, 0); }
void constrainToSuperHeight(plat::Layer &layer, int offset)
{
    constraintAttributeToSupelayer(layer, A::Height, offset);
}
void constrainToSuperWidth(plat::Layer &layer) { constrainToSuperWidth(layer, 0); }
void constrainToSuperWidth(plat::Layer &layer, int offset) { constraintAttributeToSupelayer(layer, A::Width, offset); }

void constrainAttribute(plat::Layer &layer, int a, int b, const plat::Layer &other)
{
    constrainAttribute(layer, a, b, other, 0);
}

void constrainAttribute(plat::Layer &layer, int a, int b, const plat::Layer &other, int offset)
{
    if (!LayoutConstraint::isValidAttribute(a) || !LayoutConstraint::isValidAttribute(b))
        return;
    add(layer, A(a), other.name(), A(b), 1.0, offset);
}

void setYPosition(plat::Layer &layer, int attribute, float fractionOfHeight)
{
    if (!LayoutConstraint::isValidAttribute(attribute))
        return;
    add(layer, A(attribute), super(), A::Height, fractionOfHeight, 0);
}

void setXPosition(plat::Layer &layer, int attribute, float fractionOfWidth)
{
    if (!LayoutConstraint::isValidAttribute(attribute))
        return;
    add(layer, A(attribute), super(), A::Width, fractionOfWidth, 0);
}

void setYPosition(plat::Layer &layer, int attribute, float fractionOfHeight, float heightFraction)
{
    setYPosition(layer, attribute, fractionOfHeight);
    add(layer, A::Height, super(), A::Height, heightFraction, 0);
}

void setXPosition(plat::Layer &layer, int attribute, float fractionOfWidth, float widthFraction)
{
    setXPosition(layer, attribute, fractionOfWidth);
    add(layer, A::Width, super(), A::Width, widthFraction, 0);
}

} // namespace LayerConstraintsHelper
