#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// What parec hears on the test server's null sink: stereo floats at the sink's rate,
// kept from the moment recording began.
class PulseRecording
{
public:
    ~PulseRecording();

    qsizetype frames();
    // Left and right mixed to one channel.
    QList<float> mono();
    // Both wait in the event loop; false or -1 when the time runs out.
    bool waitForFrames(qsizetype frames, double timeoutSeconds);
    qsizetype waitForSound(float threshold, double timeoutSeconds, qsizetype from = 0);
    bool isRecording() const { return m_parec.state() == QProcess::Running; }

private:
    friend class PulseServer;
    void take();

    QProcess m_parec;
    QByteArray m_bytes;
};

// A sound server of the test's own that speaks the PulseAudio protocol, as
// root may run one: no system daemon, one null sink and a socket in a private
// folder. Either PulseAudio itself, or PipeWire with its session manager and
// its Pulse server (pipewire-pulse), as Debian 13 and the big desktops have.
// KVIKKARI_TEST_SOUND_SERVER=pipewire chooses PipeWire.
class PulseServer
{
public:
    enum class Kind
    {
        PulseAudio,
        PipeWire
    };
    static Kind kindFromEnvironment();

    explicit PulseServer(Kind kind = kindFromEnvironment());
    ~PulseServer();

    QString name() const;
    // The programs this kind needs; empty when all are installed.
    QStringList missingPrograms() const;
    // False with why when the server does not come up. cannotRun is set when
    // the server program itself ends at once: this environment cannot run it.
    bool start(QString *why, bool *cannotRun = nullptr);
    // Kills the process that answers the Pulse protocol (SIGKILL, as a crash)
    // and waits until it is gone; start it again with restartPulse().
    void killPulse();
    bool restartPulse(QString *why);
    QString address() const;
    bool record(PulseRecording &recording);
    // The process that answers the Pulse protocol.
    qint64 processId() const;

    static constexpr const char *sinkName = "kvikkari_test";
    // PipeWire's default rate, as desktops run it; the player's own default is
    // 44.1 kHz, so a player that did not follow the server would be resampled.
    static constexpr int rate = 48000;
    // PipeWire's cycle here, in frames: its shortest, and what the game's
    // stream alone gets on a desktop. A cycle the server misses is played as
    // silence, as a whole cycle on this grid.
    static constexpr int cycleFrames = 2048;

private:
    QProcess *spawn(const QString &program, const QStringList &arguments);
    bool waitForAnswer(QString *why, bool *cannotRun);
    // Until the program makes its socket at path; false with why if it ends
    // first, or makes none within a minute.
    bool waitForSocket(const QString &path, QProcess *owner, QString *why);
    bool startPulse(QString *why);

    Kind m_kind;
    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
    // Started in this order, ended in the reverse.
    std::vector<std::unique_ptr<QProcess>> m_processes;
    QProcess *m_pulse = nullptr;
    QProcess *m_pipewire = nullptr;
};
