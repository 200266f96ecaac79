#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// What parec hears on the test server's null sink: 44.1 kHz stereo floats,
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
    qsizetype waitForSound(float threshold, double timeoutSeconds);

private:
    friend class PulseServer;
    void take();

    QProcess m_parec;
    QByteArray m_bytes;
};

// A PulseAudio server of the test's own, as root may run one: no daemon, no
// D-Bus, one null sink and an anonymous socket in a private folder.
class PulseServer
{
public:
    ~PulseServer();

    bool start(QString *why);
    QString address() const;
    bool record(PulseRecording &recording);
    qint64 processId() const { return m_server.processId(); }

    static constexpr const char *sinkName = "kvikkari_test";

private:
    QTemporaryDir m_dir;
    QProcess m_server;
};
