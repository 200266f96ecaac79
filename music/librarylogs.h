#pragma once

// FluidSynth, alsa-lib and libinstpatch (through GLib) print their own complaints to the terminal
// (a missing sound card alone gives a dozen lines). The player says in one line of its own why
// there is no music, so it keeps theirs quiet.
class LibraryLogs
{
public:
    // Process-wide and idempotent; cheap enough to call from any constructor.
    static void silence();
};
