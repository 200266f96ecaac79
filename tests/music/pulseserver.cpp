#include "pulseserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <cstring>

namespace {

constexpr int rate = 44100;
constexpr int frameBytes = 2 * int(sizeof(float));

} // namespace

PulseRecording::~PulseRecording()
{
    m_parec.kill();
    m_parec.waitForFinished();
}

void PulseRecording::take()
{
    m_bytes += m_parec.readAllStandardOutput();
}

qsizetype PulseRecording::frames()
{
    take();
    return m_bytes.size() / frameBytes;
}

QList<float> PulseRecording::mono()
{
    take();
    const qsizetype n = m_bytes.size() / frameBytes;
    QList<float> out(n);
    for (qsizetype i = 0; i < n; ++i) {
        float lr[2];
        std::memcpy(lr, m_bytes.constData() + i * frameBytes, sizeof lr);
        out[i] = 0.5f * (lr[0] + lr[1]);
    }
    return out;
}

bool PulseRecording::waitForFrames(qsizetype wanted, double timeoutSeconds)
{
    QElapsedTimer clock;
    clock.start();
    while (frames() < wanted) {
        if (clock.elapsed() > qint64(timeoutSeconds * 1000) || m_parec.state() != QProcess::Running)
            return false;
        QTest::qWait(10);
    }
    return true;
}

qsizetype PulseRecording::waitForSound(float threshold, double timeoutSeconds)
{
    QElapsedTimer clock;
    clock.start();
    qsizetype checked = 0;
    for (;;) {
        const QList<float> heard = mono();
        for (; checked < heard.size(); ++checked)
            if (std::abs(heard[checked]) >= threshold)
                return checked;
        if (clock.elapsed() > qint64(timeoutSeconds * 1000) || m_parec.state() != QProcess::Running)
            return -1;
        QTest::qWait(10);
    }
}

PulseServer::~PulseServer()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }
}

bool PulseServer::start(QString *why)
{
    if (!m_dir.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    QDir dir(m_dir.path());
    for (const char *sub : {"home", "runtime", "pulse"})
        dir.mkdir(QLatin1String(sub));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir.filePath(QStringLiteral("pulse")));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("DISPLAY"));
    m_server.setProcessEnvironment(env);
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -n: none of the system's modules, only a null sink and our socket. Root
    // gets a warning for not using --system, which is all it costs.
    m_server.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                    QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                    QStringLiteral("--disable-shm=yes"), QStringLiteral("--log-level=error"),
                    QStringLiteral("--log-target=stderr"), QStringLiteral("-L"),
                    QStringLiteral("module-null-sink sink_name=%1 rate=%2").arg(sinkName).arg(rate),
                    QStringLiteral("-L"),
                    QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=%1")
                        .arg(dir.filePath(QStringLiteral("native")))});
    if (!m_server.waitForStarted(10000)) {
        *why = QStringLiteral("pulseaudio does not start: %1").arg(m_server.errorString());
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        if (m_server.state() != QProcess::Running) {
            *why =
                QStringLiteral("pulseaudio ended at start (exit code %1)").arg(m_server.exitCode());
            return false;
        }
        QProcess info;
        info.start(QStringLiteral("pactl"),
                   {QStringLiteral("--server=%1").arg(address()), QStringLiteral("info")});
        if (info.waitForFinished(10000) && info.exitStatus() == QProcess::NormalExit &&
            info.exitCode() == 0)
            return true;
        QTest::qWait(100);
    }
    *why = QStringLiteral("pulseaudio does not answer on %1").arg(address());
    return false;
}

QString PulseServer::address() const
{
    return QStringLiteral("unix:") + QDir(m_dir.path()).filePath(QStringLiteral("native"));
}

bool PulseServer::record(PulseRecording &recording)
{
    recording.m_parec.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    recording.m_parec.start(QStringLiteral("parec"),
                            {QStringLiteral("--server=%1").arg(address()),
                             QStringLiteral("--device=%1.monitor").arg(sinkName),
                             QStringLiteral("--raw"), QStringLiteral("--format=float32le"),
                             QStringLiteral("--rate=%1").arg(rate), QStringLiteral("--channels=2"),
                             QStringLiteral("--latency-msec=20")});
    if (!recording.m_parec.waitForStarted(10000))
        return false;
    // parec connects on its own time; the first bytes say it is recording.
    return recording.waitForFrames(1, 30.0);
}
