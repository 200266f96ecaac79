#pragma once

// How long the counted parts of a turn last. A busy-pause iteration and a
// one-twip animation step are counts, not times; these make them times.
// Tests set both to zero to make a tick instant.
struct Pace
{
    int iterationNanos = 1000; // one busy-pause iteration: 1 microsecond
    int stepNanos = 500000;    // one one-twip move step: 0.5 ms
};
