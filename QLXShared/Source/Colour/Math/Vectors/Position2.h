#pragma once
// A point in the plane: a plain record without operations.
// Threads: a value type; no shared state.

template <typename T> struct Position2
{
    T x;
    T y;
};
