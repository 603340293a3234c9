#pragma once
// A keyed archive whose objects are all encoded but whose bytes are not
// written yet. It holds the archive's own tree only, no reference to an
// archived object (texts and data in it are Qt's implicitly shared copies), so
// its bytes may be written, and the tree freed, on another thread than the one
// that encoded the objects: the objects' owner pays for the encoding only.
//
// Thread: used by one thread at a time; may be handed to another.
#include "PlatformFoundationExport.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>

#include <memory>

namespace plat {

class PLAT_FOUNDATION_EXPORT EncodedArchive
{
public:
    EncodedArchive(); // empty
    ~EncodedArchive();
    EncodedArchive(EncodedArchive &&other) noexcept;
    EncodedArchive &operator=(EncodedArchive &&other) noexcept;

    // Encodes the graph under root now, as KeyedArchiver::archivedDataWithRootObject
    // does; empty, with *error, on failure.
    static EncodedArchive withRootObject(const std::shared_ptr<const Coding> &root, ErrorPtr *error = nullptr);

    bool isEmpty() const { return !m_tree; }
    // The archive's bytes, the same as archivedDataWithRootObject answers for
    // the objects as they were when encoded (empty data for an empty archive).
    QByteArray data() const;

    struct Tree; // the archiver's
    explicit EncodedArchive(std::unique_ptr<Tree> tree);

private:
    std::unique_ptr<Tree> m_tree;
};

} // namespace plat
