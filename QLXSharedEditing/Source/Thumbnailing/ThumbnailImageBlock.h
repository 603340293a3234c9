#pragma once
// One block of a thumbnail or waveform cache: an archivable object stored in
// the cache folder under its own file name.
//
// Threads: blocks are handed between the cache operation's thread and the
// timeline's drawing thread; each block class guards its own state.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Coding.h"

#include <QtCore/QString>

#include <memory>

class QLXSHAREDEDITING_EXPORT ThumbnailImageBlock : public plat::Coding
{
public:
    ~ThumbnailImageBlock() override;
    // The name of the block's file inside the cache folder.
    virtual QString filename() const = 0;
};

using ThumbnailImageBlockPtr = std::shared_ptr<ThumbnailImageBlock>;
