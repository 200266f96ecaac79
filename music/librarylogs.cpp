#include "librarylogs.h"

#include <alsa/asoundlib.h>
#include <fluidsynth.h>

#include <mutex>

namespace {

void ignoreFluidLog(int, const char *, void *) {}

extern "C" void ignoreAlsaError(const char *, int, const char *, int, const char *, ...) {}

} // namespace

void LibraryLogs::silence()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
            fluid_set_log_function(level, ignoreFluidLog, nullptr);
        snd_lib_error_set_handler(ignoreAlsaError);
    });
}
