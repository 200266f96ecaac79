#include "displayplatform.h"

#include <QLibraryInfo>
#include <QString>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

constexpr int XAnswerSeconds = 5;

std::string env(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// libwayland-client's rule: WAYLAND_DISPLAY, by default "wayland-0", names a
// socket in XDG_RUNTIME_DIR unless it is an absolute path.
std::string waylandSocketPath()
{
    std::string name = env("WAYLAND_DISPLAY");
    if (name.empty())
        name = "wayland-0";
    if (name.front() == '/')
        return name;
    const std::string runtime = env("XDG_RUNTIME_DIR");
    return runtime.empty() ? std::string() : runtime + '/' + name;
}

bool waylandPluginInstalled()
{
    const QString dir =
        QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/");
    for (const char *plugin : {"libqwayland-generic.so", "libqwayland-egl.so"}) {
        if (access(qPrintable(dir + QLatin1String(plugin)), R_OK) == 0)
            return true;
    }
    return false;
}

std::string displayName()
{
    const std::string d = env("DISPLAY");
    return d.empty() ? std::string("(DISPLAY is not set)") : '"' + d + '"';
}

// Names only the window systems that were tried: a player who asked for Wayland alone must
// not be told about an X display.
std::string noDisplay(bool triedX = true, bool triedWayland = true)
{
    std::string line = "no display to open the window on: ";
    if (triedX) {
        if (env("DISPLAY").empty())
            line += "DISPLAY is not set";
        else
            line += "the X display " + displayName() + " does not answer";
    }
    if (triedX && triedWayland)
        line += ", and ";
    if (triedWayland) {
        if (env("WAYLAND_DISPLAY").empty() && env("WAYLAND_SOCKET").empty())
            line += "WAYLAND_DISPLAY is not set";
        else
            line += "no Wayland compositor answers at \"" + waylandSocketPath() + '"';
    }
    return line;
}

// The first argument of -platform, or the environment's choice; empty when
// the player named none.
std::string playersPlatform(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "-platform" || arg == "--platform")
            return argv[i + 1];
    }
    return env("QT_QPA_PLATFORM");
}

bool xDisplayAnswers()
{
    if (env("DISPLAY").empty())
        return false;
    // A stopped or wedged server accepts the connection and never sends its
    // greeting, and xcb_connect has no time limit: ask on a thread of its own
    // and give up after a while. A thread still waiting ends with the program.
    auto reply = std::make_shared<std::promise<bool>>();
    std::future<bool> answer = reply->get_future();
    std::thread([reply] {
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        const bool ok = xcb_connection_has_error(c) == 0;
        xcb_disconnect(c);
        reply->set_value(ok);
    }).detach();
    if (answer.wait_for(std::chrono::seconds(XAnswerSeconds)) != std::future_status::ready)
        return false;
    return answer.get();
}

bool waylandDisplayAnswers()
{
    if (!env("WAYLAND_SOCKET").empty())
        return true; // a compositor handed us a connected socket
    if (env("WAYLAND_DISPLAY").empty())
        return false;
    const std::string path = waylandSocketPath();
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

} // namespace

bool DisplayPlatform::choose(int argc, char **argv, std::string *problem)
{
    // Qt's -display names the X display for Qt alone; the checks below read DISPLAY, so the
    // option is made the environment's choice too.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "-display" || arg == "--display")
            setenv("DISPLAY", argv[i + 1], 1);
    }
    const std::string chosen = playersPlatform(argc, argv);
    if (!chosen.empty()) {
        // Only a choice of window systems can miss its display; offscreen,
        // vnc and the like need none.
        bool onlyWindowSystems = true, anyAnswers = false, triedX = false, triedWayland = false;
        for (const QString &entry : QString::fromStdString(chosen).split(QLatin1Char(';'))) {
            const QString name = entry.section(QLatin1Char(':'), 0, 0);
            if (name == QLatin1String("xcb")) {
                triedX = true;
                anyAnswers = anyAnswers || xDisplayAnswers();
            } else if (name.startsWith(QLatin1String("wayland"))) {
                triedWayland = true;
                anyAnswers = anyAnswers || waylandDisplayAnswers();
            } else {
                onlyWindowSystems = false;
            }
        }
        if (onlyWindowSystems && !anyAnswers) {
            *problem = noDisplay(triedX, triedWayland);
            return false;
        }
        return true;
    }
    if (xDisplayAnswers()) {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        return true;
    }
    if (waylandDisplayAnswers()) {
        if (!waylandPluginInstalled()) {
            *problem = "no X display answers, and Qt's Wayland support (qt6-wayland) is not "
                       "installed";
            return false;
        }
        setenv("QT_QPA_PLATFORM", "wayland", 1);
        return true;
    }
    *problem = noDisplay();
    return false;
}
