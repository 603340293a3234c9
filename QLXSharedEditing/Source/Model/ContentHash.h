#pragma once
// The pieces of a segment's content hash, which stored encoding states hold
// to tell whether a movie still shows the project: the same in every run and
// every build (64-bit FNV-1a over UTF-16 text, over bytes, and over the bit
// pattern of reals, with -0 taken as 0).
//
// States stored by earlier versions were made with Qt's hash functions. A
// LegacyScope makes these functions answer those on its thread, so an old
// stored state is compared once, then stored again in the stable form.
//
// Threads: any; the legacy switch is per thread.
#include "QLXSharedEditingExport.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QtGlobal>

namespace ContentHash {

QLXSHAREDEDITING_EXPORT quint64 text(const QString &text);
QLXSHAREDEDITING_EXPORT quint64 bytes(const QByteArray &bytes);
QLXSHAREDEDITING_EXPORT quint64 real(double value);
// Whether this thread computes the earlier form.
QLXSHAREDEDITING_EXPORT bool legacy();

class QLXSHAREDEDITING_EXPORT LegacyScope
{
public:
    LegacyScope();
    ~LegacyScope();
    LegacyScope(const LegacyScope &) = delete;
    LegacyScope &operator=(const LegacyScope &) = delete;

private:
    bool m_previous;
};

} // namespace ContentHash
