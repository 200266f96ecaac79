#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>

#include <optional>
#include <sys/types.h>

class QSocketNotifier;

// One request to the folder's running game to come to the front, made without ever waiting:
// the answer comes through the event loop, which meanwhile goes on seeing signals and timers.
class RaiseRequest : public QObject
{
    Q_OBJECT
public:
    enum class Outcome
    {
        Raised,   // the game answered that it came forward
        Ending,   // the game answered that it is on its way out
        NoOne,    // nobody listens by that name
        Stranger, // an untrusted user's program listens there; it is not asked
        NoAnswer, // it hung up, answered something else, or its queue is full
    };

    // alsoTrusted: a user besides this one and root whose game may be asked.
    explicit RaiseRequest(uid_t alsoTrusted, QObject *parent = nullptr);
    ~RaiseRequest() override;

    // The outcome at once, or nothing while the answer is awaited: finished() then tells it.
    // Nothing is awaited for ever; the caller gives up when it likes by deleting the request.
    // token: this start's activation token, passed on to the game; empty for none.
    std::optional<Outcome> send(QByteArrayView name, QByteArrayView token = {});

signals:
    void finished(RaiseRequest::Outcome outcome);

private:
    void read();
    void close();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_answer;
    uid_t m_alsoTrusted;
};
