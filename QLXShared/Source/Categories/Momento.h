#pragma once
// An object whose state can be saved into a keyed archive and restored from
// one (a memento, the data of one keyed archive). See ObjectMomento for
// making and applying mementos.
//
// Threads: implementations take whatever lock guards their state inside the two
// functions.
#include "QLXSharedExport.h"

namespace plat {
class KeyedArchiver;
class KeyedUnarchiver;
} // namespace plat

class QLXSHARED_EXPORT Momento
{
public:
    virtual ~Momento();

    // Writes the state to save with the archiver's keyed operations.
    virtual void storeMomento(plat::KeyedArchiver &coder) = 0;
    // Reads back what storeMomento() wrote.
    virtual void restoreMomento(plat::KeyedUnarchiver &coder) = 0;
};
