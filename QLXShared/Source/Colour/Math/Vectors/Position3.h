#pragma once
// A point in space: a plain record without operations.
// Threads: a value type; no shared state.

template <typename T> struct Position3
{
    T x;
    T y;
    T z;
};
