#pragma once
// Checks a binary property list before it is read (BinaryPlistReader reads
// only what passed). Readers that follow object references by recursion, or
// copy an object once for every reference to it (libplist, and decoders of the
// archive's values), could exhaust the stack or the memory on a crafted file of
// a few kilobytes. This walk (iterative, linear in the file) accepts only
// files whose every reachable object lies inside the file and is well formed,
// whose references form no loop, whose nesting stays shallow, and whose tree
// as libplist will build it stays proportional to the file's size, and whose
// ASCII string objects hold ASCII only.
// Private to PlatformFoundation.
#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <vector>

namespace plat::keyedarchive {

// Deepest nesting of containers accepted. Keyed archives nest four levels
// ($top or $objects, an object, a member list, a UID).
inline constexpr int kMaxPropertyListDepth = 32;

// Empty when data may be read; otherwise what is wrong with it. When it may
// be read, *offsets (if given) holds every object's offset from the offset
// table (objects no reference reaches are not checked; an offset beyond 32
// bits reads as the largest 32-bit one).
QString checkBinaryPropertyList(const QByteArray &data, std::vector<std::uint32_t> *offsets = nullptr);

} // namespace plat::keyedarchive
