// Asks the Wayland compositor at WAYLAND_DISPLAY for an activation token, as a launcher does for a
// program it starts, and prints it: for a test whose compositor does not hand one to the programs
// it starts itself. Status 1 with a line on stderr when the compositor has no tokens to give.
// Usage: xdgtoken
#include <cstdio>
#include <cstring>
#include <wayland-client.h>

namespace {

// The two interfaces of the xdg-activation-v1 protocol, as wayland-scanner writes them, with
// every request up to the last one used here (the index of a request is its number).
extern const wl_interface tokenInterface;
const wl_interface *newTokenTypes[] = {&tokenInterface};
const wl_interface *activateTypes[] = {nullptr, &wl_surface_interface};
const wl_message activationRequests[] = {
    {"destroy", "", nullptr},
    {"get_activation_token", "n", newTokenTypes},
    {"activate", "so", activateTypes},
};
const wl_interface activationInterface = {"xdg_activation_v1", 1, 3,
                                          activationRequests,  0, nullptr};

const wl_interface *serialTypes[] = {nullptr, &wl_seat_interface};
const wl_interface *oneString[] = {nullptr};
const wl_interface *surfaceTypes[] = {&wl_surface_interface};
const wl_message tokenRequests[] = {
    {"set_serial", "uo", serialTypes},  {"set_app_id", "s", oneString},
    {"set_surface", "o", surfaceTypes}, {"commit", "", nullptr},
    {"destroy", "", nullptr},
};
const wl_message tokenEvents[] = {{"done", "s", oneString}};
const wl_interface tokenInterface = {
    "xdg_activation_token_v1", 1, 5, tokenRequests, 1, tokenEvents};
constexpr uint32_t GetActivationToken = 1;
constexpr uint32_t Commit = 3;

struct State
{
    wl_proxy *activation = nullptr;
    bool done = false;
};

void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    auto *state = static_cast<State *>(data);
    if (std::strcmp(interface, activationInterface.name) == 0 && !state->activation)
        state->activation =
            static_cast<wl_proxy *>(wl_registry_bind(registry, name, &activationInterface, 1));
}

void globalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registryListener = {global, globalRemove};

struct TokenListener
{
    void (*done)(void *data, wl_proxy *token, const char *name);
};

void tokenDone(void *data, wl_proxy *, const char *name)
{
    std::printf("%s\n", name);
    static_cast<State *>(data)->done = true;
}

const TokenListener tokenListener = {tokenDone};

} // namespace

int main()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "xdgtoken: no Wayland compositor answers\n");
        return 1;
    }
    State state;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &state);
    wl_display_roundtrip(display);
    if (!state.activation) {
        std::fprintf(stderr, "xdgtoken: the compositor has no xdg_activation_v1\n");
        return 1;
    }
    wl_proxy *token = wl_proxy_marshal_flags(state.activation, GetActivationToken, &tokenInterface,
                                             1, 0, nullptr);
    wl_proxy_add_listener(
        token, reinterpret_cast<void (**)(void)>(const_cast<TokenListener *>(&tokenListener)),
        &state);
    wl_proxy_marshal_flags(token, Commit, nullptr, 1, 0);
    while (!state.done) {
        if (wl_display_dispatch(display) < 0) {
            std::fprintf(stderr, "xdgtoken: the compositor hung up\n");
            return 1;
        }
    }
    wl_display_disconnect(display);
    return 0;
}
