#pragma once
// Base of every object that is written to and read from keyed archives.
//
// A class becomes archivable by deriving from Coding, implementing
// encodeWithCoder() and initWithCoder(), and registering itself with
// ArchiveClassRegistry under the class name its archives carry:
//
//   class Keyframe : public plat::Coding { ... };
//   plat::ArchiveClassRegistry::shared().registerClass<Keyframe>("Keyframe");
//
// Decoding runs in two phases: the registry's factory makes a plain instance,
// the unarchiver records it (so every reference back to it, cycles included,
// resolves to that instance) and then calls initWithCoder() to fill it in.
//
// Objects travel in QVariants (property bags, mixed collections) as CodingPtr;
// variantFromObject() and objectFromVariant() convert.
//
// References back up a graph (to an owner, a parent, a neighbour) are held as
// std::weak_ptr: a graph with strong cycles is never freed, and neither are the
// objects of a cyclic archive whose decoding failed part-way.
//
// Threads: an object is encoded or decoded on the thread that runs the
// archiver or unarchiver; encodeWithCoder() takes whatever lock guards the
// object's state.
#include "PlatformFoundationExport.h"

#include <QtCore/QMetaType>
#include <QtCore/QVariant>

#include <memory>

namespace plat {

class KeyedArchiver;
class KeyedUnarchiver;
class Coding;

using CodingPtr = std::shared_ptr<Coding>;

class PLAT_FOUNDATION_EXPORT Coding
{
public:
    virtual ~Coding();

    // Writes the object's state with the archiver's keyed operations.
    virtual void encodeWithCoder(KeyedArchiver &coder) const = 0;

    // Reads the object's state into this freshly made instance. Returning false
    // makes this object decode as null wherever the archive refers to it. To
    // reject the whole archive instead, call coder.failWithError().
    virtual bool initWithCoder(KeyedUnarchiver &coder) = 0;

    // Called once initWithCoder() has succeeded. Answers the object to put in
    // this object's place in the decoded graph, or null to keep this one.
    // References resolved while this object was still being decoded (cycles
    // back to it) keep this object.
    virtual CodingPtr awakeAfterDecoding(KeyedUnarchiver &coder);
};

} // namespace plat

// Declared before the helpers below use it.
Q_DECLARE_METATYPE(plat::CodingPtr)

namespace plat {

// A QVariant holding the object (a null QVariant for a null object).
inline QVariant variantFromObject(const CodingPtr &object) { return object ? QVariant::fromValue(object) : QVariant(); }

// The object a QVariant holds, when it is a T; null otherwise.
template <class T> std::shared_ptr<T> objectFromVariant(const QVariant &value)
{
    if (value.metaType() != QMetaType::fromType<CodingPtr>())
        return nullptr;
    return std::dynamic_pointer_cast<T>(value.value<CodingPtr>());
}

} // namespace plat
