/*
 * Opens a FluidSynth driver on a detached thread and waits at most withinMs for it, waking to
 * check the abandoned flag. A shared Handoff carries the result. Under its mutex, either the
 * waiter takes the driver, or it sets givenUp and leaves, and the late thread then closes the
 * driver itself.
 */
#include "driveropener.h"

#include <fluidsynth.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// How often the wait looks whether it is still wanted.
constexpr std::chrono::milliseconds abandonLook{20};

// Between the opening thread and the one waiting for it; whichever is last
// lets it go.
struct Handoff
{
    std::mutex mutex;
    std::condition_variable opened;
    bool done = false;
    bool givenUp = false;
    fluid_audio_driver_t *driver = nullptr;
};

} // namespace

fluid_audio_driver_t *DriverOpener::open(std::shared_ptr<void> owner, fluid_settings_t *settings,
                                         fluid_synth_t *synth, int withinMs,
                                         const std::atomic<bool> *abandoned, QString *why)
{
    // Shared, because the detached thread can outlive this call.
    auto handoff = std::make_shared<Handoff>();
    try {
        std::thread([handoff, owner = std::move(owner), settings, synth]() mutable {
            fluid_audio_driver_t *driver = new_fluid_audio_driver(settings, synth);
            std::unique_lock lock(handoff->mutex);
            // Read under the mutex the waiter sets it under, so the driver is either handed over
            // or closed here, never both.
            if (handoff->givenUp) {
                lock.unlock();
                // Too late: nobody plays through it.
                if (driver)
                    delete_fluid_audio_driver(driver);
                // Settings and synth are let go only after the driver is deleted.
                owner.reset();
                return;
            }
            handoff->driver = driver;
            handoff->done = true;
            handoff->opened.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        *why = QStringLiteral("cannot start a thread");
        return nullptr;
    }

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(withinMs);
    std::unique_lock lock(handoff->mutex);
    while (!handoff->done) {
        if (abandoned && abandoned->load()) {
            *why = QStringLiteral("abandoned");
            break;
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            *why = QStringLiteral("no answer within %1 s").arg(withinMs / 1000.0, 0, 'g', 2);
            break;
        }
        // Wakes at least every 20 ms to check abandoned: with 3000 ms left it waits 20 ms, not the
        // whole 3000.
        handoff->opened.wait_until(lock, std::min(deadline, now + abandonLook));
    }
    if (!handoff->done) {
        handoff->givenUp = true;
        return nullptr;
    }
    // Done, but new_fluid_audio_driver gave null.
    if (!handoff->driver)
        *why = QStringLiteral("cannot open");
    return handoff->driver;
}
