#include "librarylogs.h"

#include <alsa/asoundlib.h>
#include <fluidsynth.h>
#include <glib.h>

#include <mutex>

namespace {

void ignoreFluidLog(int, const char *, void *) {}

void ignoreGlibLog(const gchar *, GLogLevelFlags, const gchar *, gpointer) {}

extern "C" void ignoreAlsaError(const char *, int, const char *, int, const char *, ...) {}

} // namespace

void LibraryLogs::silence()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
            fluid_set_log_function(level, ignoreFluidLog, nullptr);
        snd_lib_error_set_handler(ignoreAlsaError);
        // libinstpatch, which FluidSynth hands a soundfont its own loader refuses, reports a
        // damaged one through GLib ("** CRITICAL **" blocks), and GLib logs nothing else here.
        g_log_set_default_handler(ignoreGlibLog, nullptr);
    });
}
