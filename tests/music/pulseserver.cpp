/*
 * Runs a private sound server for tests, either PulseAudio alone or PipeWire with its session
 * manager and its Pulse server, inside a temporary folder, and records that server's null sink
 * through parec. PulseServer::start first builds a private environment, then starts each program
 * through spawn(), which keeps every QProcess in m_processes in start order. It waits for each
 * program's socket, and finally waits until pactl reports the test sink as the default.
 * PulseRecording collects parec's raw stereo float output in m_bytes, and each of its readers
 * first pulls in whatever has arrived. killPulse() and restartPulse() let a test crash the
 * Pulse-protocol process and bring it back, and the destructor stops every process in the reverse
 * of its start order.
 */
#include "pulseserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

#include <QStandardPaths>

#include <csignal>
#include <cstring>

namespace {

// The same rate is given to the server config, the null sink and parec, so recorded frames need no
// resampling.
constexpr int rate = PulseServer::rate;
// One recorded frame is 8 bytes: two channels of 4-byte floats, matching parec's --channels=2
// --format=float32le.
constexpr int frameBytes = 2 * int(sizeof(float));

} // namespace

PulseRecording::~PulseRecording()
{
    // Kills parec and waits for it, so that the QProcess is not destroyed while its child still
    // runs.
    m_parec.kill();
    m_parec.waitForFinished();
}

void PulseRecording::take()
{
    // Appends only what QProcess has already buffered; more arrives only while an event loop runs,
    // which is what the waits' qWait calls provide.
    m_bytes += m_parec.readAllStandardOutput();
}

qsizetype PulseRecording::frames()
{
    take();
    // A trailing partial frame is not counted: 20 buffered bytes give 2 frames, and the last 4
    // bytes wait for their partner.
    return m_bytes.size() / frameBytes;
}

QList<float> PulseRecording::mono()
{
    take();
    const qsizetype n = m_bytes.size() / frameBytes;
    QList<float> out(n);
    for (qsizetype i = 0; i < n; ++i) {
        float lr[2];
        // Copies the bytes into floats instead of casting, so nothing depends on the alignment of
        // the byte array's data.
        std::memcpy(lr, m_bytes.constData() + i * frameBytes, sizeof lr);
        // Averages the two channels, so left 0.4 and right -0.2 give 0.1, and channels in opposite
        // phase cancel to 0.
        out[i] = 0.5f * (lr[0] + lr[1]);
    }
    return out;
}

bool PulseRecording::waitForFrames(qsizetype wanted, double timeoutSeconds)
{
    QElapsedTimer clock;
    clock.start();
    while (frames() < wanted) {
        // The timeout is compared in milliseconds. A parec that has ended also fails the wait at
        // once, instead of letting it run out the clock.
        if (clock.elapsed() > qint64(timeoutSeconds * 1000) || m_parec.state() != QProcess::Running)
            return false;
        // Runs the event loop for 10 ms so that QProcess can read more of parec's output before
        // the next check.
        QTest::qWait(10);
    }
    return true;
}

qsizetype PulseRecording::waitForSound(float threshold, double timeoutSeconds, qsizetype from)
{
    QElapsedTimer clock;
    clock.start();
    // checked survives every round, so each frame is tested once even though mono() rebuilds the
    // whole list. Frames before `from` are never tested.
    qsizetype checked = from;
    for (;;) {
        const QList<float> heard = mono();
        for (; checked < heard.size(); ++checked)
            if (std::abs(heard[checked]) >= threshold)
                return checked;
        // Gives -1 when time is up or parec has ended, after the frames heard so far have all been
        // checked.
        if (clock.elapsed() > qint64(timeoutSeconds * 1000) || m_parec.state() != QProcess::Running)
            return -1;
        QTest::qWait(10);
    }
}

PulseServer::Kind PulseServer::kindFromEnvironment()
{
    // Any other value, including an unset variable, selects PulseAudio.
    return qEnvironmentVariable("KVIKKARI_TEST_SOUND_SERVER") == QLatin1String("pipewire")
               ? Kind::PipeWire
               : Kind::PulseAudio;
}

PulseServer::PulseServer(Kind kind) : m_kind(kind) {}

PulseServer::~PulseServer()
{
    // Goes backwards because later programs talk to earlier ones: pipewire-pulse and wireplumber
    // to pipewire, and pipewire's session parts to dbus-daemon.
    for (auto p = m_processes.rbegin(); p != m_processes.rend(); ++p) {
        QProcess &process = **p;
        if (process.state() == QProcess::NotRunning)
            continue;
        if (process.processId() > 0)
            ::kill(pid_t(process.processId()), SIGCONT);
        process.terminate();
        // Gives each process 5 s to end on SIGTERM before it is killed outright.
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished();
        }
    }
}

QString PulseServer::name() const
{
    return m_kind == Kind::PipeWire ? QStringLiteral("PipeWire") : QStringLiteral("PulseAudio");
}

QStringList PulseServer::missingPrograms() const
{
    // Both kinds need pactl, which waitForAnswer() runs, and parec, which record() runs.
    QStringList programs{QStringLiteral("pactl"), QStringLiteral("parec")};
    if (m_kind == Kind::PipeWire)
        programs << QStringLiteral("pipewire") << QStringLiteral("pipewire-pulse")
                 << QStringLiteral("wireplumber") << QStringLiteral("dbus-daemon");
    else
        programs << QStringLiteral("pulseaudio");
    QStringList missing;
    for (const QString &program : std::as_const(programs))
        if (QStandardPaths::findExecutable(program).isEmpty())
            missing << program;
    return missing;
}

QProcess *PulseServer::spawn(const QString &program, const QStringList &arguments)
{
    // m_processes owns every process. The returned pointer stays valid until killPulse() erases
    // that entry or the server is destroyed.
    auto process = std::make_unique<QProcess>();
    // m_env is filled in by start() before its first spawn(), so every daemon sees the private
    // folders instead of the user's.
    process->setProcessEnvironment(m_env);
    // The daemons' stderr goes straight to the test's stderr, so their complaints show in the test
    // log.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Starting is asynchronous, so each caller checks waitForStarted() itself.
    process->start(program, arguments);
    m_processes.push_back(std::move(process));
    return m_processes.back().get();
}

bool PulseServer::start(QString *why, bool *cannotRun)
{
    if (cannotRun)
        *cannotRun = false;
    // Without a temporary folder nothing can be set up; cannotRun stays false, because this says
    // nothing about the server programs.
    if (!m_dir.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    QDir dir(m_dir.path());
    // mkpath also creates the parents, so "runtime/pulse" and the nested conf.d path need no
    // separate entries.
    for (const char *sub : {"home", "runtime", "runtime/pulse", "config/pipewire/pipewire.conf.d"})
        dir.mkpath(QLatin1String(sub));
    // Owner-only access on the runtime folder, as the XDG base directory rules ask of
    // XDG_RUNTIME_DIR.
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Starts from the test's own environment and points home, runtime and config into the
    // temporary folder, so the daemons read and write nothing of the user's.
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    m_env.insert(QStringLiteral("PULSE_RUNTIME_PATH"),
                 dir.filePath(QStringLiteral("runtime/pulse")));
    m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    // Drops every variable that could lead a daemon or client to a display or to the desktop's own
    // sound server.
    m_env.remove(QStringLiteral("DISPLAY"));
    m_env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_env.remove(QStringLiteral("PULSE_SERVER"));
    m_env.remove(QStringLiteral("PIPEWIRE_REMOTE"));
    if (m_kind == Kind::PulseAudio) {
        // With no session bus address, PulseAudio cannot reach the desktop's bus.
        m_env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        // The && stops at the first failure, which has already written why.
        return startPulse(why) && waitForAnswer(why, cannotRun);
    }

    // The session manager wants a session bus; a private one, as a desktop's.
    const QString bus = QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("runtime/bus"));
    // Set before dbus-daemon and every later spawn, so PipeWire and its session manager all use
    // the private bus.
    m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
    // --nofork keeps the daemon as the tracked process; a forking daemon would leave QProcess
    // watching a parent that has already exited.
    QProcess *dbus = spawn(QStringLiteral("dbus-daemon"),
                           {QStringLiteral("--session"), QStringLiteral("--address=") + bus,
                            QStringLiteral("--nofork"), QStringLiteral("--nopidfile")});
    if (!dbus->waitForStarted(10000)) {
        *why = QStringLiteral("dbus-daemon does not start: %1").arg(dbus->errorString());
        return false;
    }
    // Each program is started once the socket of the one it calls exists: a
    // session manager that finds no PipeWire yet gives up at once (status 69).
    if (!waitForSocket(dir.filePath(QStringLiteral("runtime/bus")), dbus, why))
        return false;
    // The null sink belongs to PipeWire itself, as a sound card would, so
    // it outlives a restart of the Pulse server. One rate all through, so
    // the level heard is the level played. The cycle is no shorter than the
    // game's stream alone gets on a desktop: parec's short latency would
    // otherwise set it to about 10 ms, which a server without real-time
    // priority misses on a busy machine, and fills with silence.
    QFile conf(dir.filePath(QStringLiteral("config/pipewire/pipewire.conf.d/kvikkari-test.conf")));
    // QString::arg fills the lowest-numbered placeholder first, so rate becomes %1 in both places,
    // sinkName becomes %2 and cycleFrames becomes %3. A failed open, a negative write result or a
    // failed flush all end the start.
    if (!conf.open(QIODevice::WriteOnly) ||
        conf.write(QStringLiteral("context.properties = { default.clock.rate = %1\n"
                                  "                       default.clock.min-quantum = %3 }\n"
                                  "context.objects = [\n"
                                  "  { factory = adapter\n"
                                  "    args = { factory.name = support.null-audio-sink\n"
                                  "             node.name = %2 media.class = Audio/Sink\n"
                                  "             audio.position = [ FL FR ] audio.rate = %1 } }\n"
                                  "]\n")
                       .arg(rate)
                       .arg(QLatin1String(sinkName))
                       .arg(cycleFrames)
                       .toUtf8()) < 0 ||
        !conf.flush()) {
        *why = QStringLiteral("cannot write %1").arg(conf.fileName());
        return false;
    }
    // Closed before pipewire starts, so the daemon reads the complete file.
    conf.close();
    // Started without arguments; it picks up the drop-in file through XDG_CONFIG_HOME.
    m_pipewire = spawn(QStringLiteral("pipewire"), {});
    if (!m_pipewire->waitForStarted(10000)) {
        *why = QStringLiteral("pipewire does not start: %1").arg(m_pipewire->errorString());
        return false;
    }
    // cannotRun is set only when pipewire itself has exited, not when it merely made no socket
    // within the minute.
    if (!waitForSocket(dir.filePath(QStringLiteral("runtime/pipewire-0")), m_pipewire, why)) {
        if (cannotRun && m_pipewire->state() == QProcess::NotRunning)
            *cannotRun = true;
        return false;
    }
    // Not waited on here. waitForAnswer() notices if it exits, and its default-sink check waits
    // for its work.
    spawn(QStringLiteral("wireplumber"), {});
    return startPulse(why) && waitForAnswer(why, cannotRun);
}

bool PulseServer::waitForSocket(const QString &path, QProcess *owner, QString *why)
{
    QElapsedTimer clock;
    clock.start();
    // Polls every 20 ms for up to 60 s. The exit check comes first, so a program that died is
    // reported with its exit code rather than as a timeout.
    while (!QFileInfo::exists(path)) {
        if (owner->state() == QProcess::NotRunning) {
            *why = QStringLiteral("%1 ended at start (exit code %2)")
                       .arg(owner->program())
                       .arg(owner->exitCode());
            return false;
        }
        if (clock.elapsed() > 60000) {
            *why = QStringLiteral("%1 made no socket %2").arg(owner->program(), path);
            return false;
        }
        QTest::qWait(20);
    }
    return true;
}

bool PulseServer::startPulse(QString *why)
{
    // Each branch leaves m_pulse pointing at the new process. For PulseAudio, address().mid(5)
    // drops the five characters of "unix:", so the module gets a bare socket path.
    if (m_kind == Kind::PipeWire) {
        m_pulse = spawn(QStringLiteral("pipewire-pulse"), {});
    } else {
        // -n: none of the system's modules, only a null sink and our socket.
        // Root gets a warning for not using --system, which is all it costs.
        m_pulse =
            spawn(QStringLiteral("pulseaudio"),
                  {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                   QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                   QStringLiteral("--disable-shm=yes"), QStringLiteral("--log-level=error"),
                   QStringLiteral("--log-target=stderr"), QStringLiteral("-L"),
                   QStringLiteral("module-null-sink sink_name=%1 rate=%2").arg(sinkName).arg(rate),
                   QStringLiteral("-L"),
                   QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=%1")
                       .arg(address().mid(5))});
    }
    // Only the launch is checked here; whether the server answers is left to waitForAnswer().
    if (!m_pulse->waitForStarted(10000)) {
        *why =
            QStringLiteral("%1 does not start: %2").arg(m_pulse->program(), m_pulse->errorString());
        return false;
    }
    return true;
}

bool PulseServer::waitForAnswer(QString *why, bool *cannotRun)
{
    QElapsedTimer clock;
    clock.start();
    // Retries for up to 60 s. Each round first fails on any tracked process that has ended, then
    // asks pactl for the default sink.
    while (clock.elapsed() < 60000) {
        for (const auto &process : m_processes) {
            if (process->state() != QProcess::NotRunning)
                continue;
            *why = QStringLiteral("%1 ended at start (exit code %2)")
                       .arg(process->program())
                       .arg(process->exitCode());
            // PipeWire's own daemon needs what some sandboxes lack (shared
            // memory, real-time scheduling, event file descriptors).
            if (cannotRun && process.get() == m_pipewire)
                *cannotRun = true;
            return false;
        }
        // The stream goes to the default sink, as a player's does; the
        // session manager makes the only sink the default.
        QProcess sink;
        // pactl is pointed at the private socket explicitly, so it cannot reach any other server.
        sink.start(QStringLiteral("pactl"), {QStringLiteral("--server=%1").arg(address()),
                                             QStringLiteral("get-default-sink")});
        // Success needs a normal exit with status 0 and output that, once its newline is trimmed,
        // is exactly sinkName. Any other sink, or none, means trying again.
        if (sink.waitForFinished(10000) && sink.exitStatus() == QProcess::NormalExit &&
            sink.exitCode() == 0 && sink.readAllStandardOutput().trimmed() == sinkName)
            return true;
        // Waits 100 ms in the event loop, which also lets the daemons' QProcess objects update
        // their state.
        QTest::qWait(100);
    }
    *why = QStringLiteral("%1 does not answer with the default sink %2 on %3")
               .arg(name(), QLatin1String(sinkName), address());
    return false;
}

void PulseServer::killPulse()
{
    // Does nothing before the Pulse process has started, or after a kill that has not been
    // followed by a restart.
    if (!m_pulse || m_pulse->processId() <= 0)
        return;
    ::kill(pid_t(m_pulse->processId()), SIGKILL);
    m_pulse->waitForFinished(10000);
    // The dead process must leave m_processes, or restartPulse() would find it not running and
    // fail. Erasing it destroys the QProcess, so m_pulse is cleared right after.
    std::erase_if(m_processes, [this](const auto &process) { return process.get() == m_pulse; });
    m_pulse = nullptr;
}

bool PulseServer::restartPulse(QString *why)
{
    // Passes no cannotRun, since the environment has already been shown able to run the server.
    return startPulse(why) && waitForAnswer(why, nullptr);
}

qint64 PulseServer::processId() const
{
    // Gives 0 while no Pulse process is tracked, for example between killPulse() and
    // restartPulse().
    return m_pulse ? m_pulse->processId() : 0;
}

QString PulseServer::address() const
{
    // Always the path under runtime/pulse named native, prefixed with "unix:", whichever kind of
    // server runs.
    return QStringLiteral("unix:") +
           QDir(m_dir.path()).filePath(QStringLiteral("runtime/pulse/native"));
}

bool PulseServer::record(PulseRecording &recording)
{
    // parec is not started through spawn(): it keeps the test's own environment and relies on
    // --server for the private socket, and the recording owns it.
    recording.m_parec.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Records the monitor of the null sink as raw little-endian stereo floats at the server rate,
    // the layout frameBytes and mono() assume.
    recording.m_parec.start(QStringLiteral("parec"),
                            {QStringLiteral("--server=%1").arg(address()),
                             QStringLiteral("--device=%1.monitor").arg(sinkName),
                             QStringLiteral("--raw"), QStringLiteral("--format=float32le"),
                             QStringLiteral("--rate=%1").arg(rate), QStringLiteral("--channels=2"),
                             QStringLiteral("--latency-msec=20")});
    // If parec does not even launch, the 30 s wait for frames is skipped.
    if (!recording.m_parec.waitForStarted(10000))
        return false;
    // parec connects on its own time; the first bytes say it is recording.
    return recording.waitForFrames(1, 30.0);
}
