// What the folder's game hears from a second start: the plain raise request, or one that carries
// the start's activation token, and nothing else.
#include "abstractsocket.h"
#include "raiselistener.h"
#include "raiserequest.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// A random 64-bit suffix in hex gives each test its own socket name, so no row meets a listener
// left from another row or run.
QByteArray freshName()
{
    return "kvikkari-test-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
}

// Everything the listener says before it hangs up, read while its events run.
QByteArray answerOn(int fd)
{
    QByteArray answer;
    bool over = false;
    // After 10 seconds the result is "(no hang-up)", which no expected answer equals, so the
    // comparison fails instead of the test waiting forever.
    QDeadlineTimer deadline(10000);
    while (!over && !deadline.hasExpired()) {
        // The listener runs in this same thread, so its socket events run only when events are
        // processed here between reads.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        char bytes[64];
        // MSG_DONTWAIT makes recv return at once: a positive count is data, zero is the listener's
        // hang-up, EAGAIN, EWOULDBLOCK or EINTR mean nothing has arrived yet, and any other error
        // also ends the read.
        const ssize_t n = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
        if (n > 0)
            answer.append(bytes, n);
        else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            over = true;
        else
            QTest::qWait(10);
    }
    return over ? answer : QByteArray("(no hang-up)");
}

} // namespace

class TestRaiseToken : public QObject
{
    Q_OBJECT

private slots:
    void requests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("raised");
        QTest::addColumn<QByteArray>("token");
        // A token of exactly MaxTokenBytes is accepted; the row after it adds one byte and expects
        // a rejection.
        const QByteArray longest(RaiseListener::MaxTokenBytes, 't');
        QTest::newRow("plain") << QByteArray("raise\n") << true << QByteArray();
        // Braces, dashes, underscores, dots and slashes pass through into the token unchanged.
        QTest::newRow("a token") << QByteArray("raise {8f1c-42}_x.y/z\n") << true
                                 << QByteArray("{8f1c-42}_x.y/z");
        QTest::newRow("the longest token") << "raise " + longest + "\n" << true << longest;
        QTest::newRow("a token too long") << "raise " + longest + "t\n" << false << QByteArray();
        QTest::newRow("an empty token") << QByteArray("raise \n") << false << QByteArray();
        QTest::newRow("a space in the token") << QByteArray("raise a b\n") << false << QByteArray();
        QTest::newRow("a tab in the token") << QByteArray("raise a\tb\n") << false << QByteArray();
        // Bytes above 127 in the token reject the whole request.
        QTest::newRow("a letter past ASCII")
            << QByteArray("raise \xc3\xa4\n") << false << QByteArray();
        // Without the newline the request is still incomplete when the writer shuts down, and it
        // is rejected.
        QTest::newRow("no line end") << QByteArray("raise abc") << false << QByteArray();
        QTest::newRow("another word") << QByteArray("rise abc\n") << false << QByteArray();
    }
    // Sent in one piece and then in pieces of a byte, with the end of the caller's writing last.
    void requests()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, raised);
        QFETCH(QByteArray, token);
        RaiseListener listener(::geteuid());
        const QByteArray name = freshName();
        QCOMPARE(listener.listen(name), 0);
        QSignalSpy heard(&listener, &RaiseListener::raiseRequested);
        // Each row is sent twice, on fresh connections to the same listener; the spy is cleared so
        // each pass is counted on its own.
        for (const bool bytewise : {false, true}) {
            heard.clear();
            const int fd = AbstractSocket::connectTo(name);
            QVERIFY(fd >= 0);
            if (bytewise) {
                for (const char c : request) {
                    // MSG_NOSIGNAL turns a send to a closed socket into an error instead of
                    // SIGPIPE; the short wait lets the listener take each byte as a separate read.
                    QCOMPARE(::send(fd, &c, 1, MSG_NOSIGNAL), 1);
                    QTest::qWait(2);
                }
            } else {
                QCOMPARE(::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL),
                         ssize_t(request.size()));
            }
            ::shutdown(fd, SHUT_WR);
            // The write side was shut down first, so the listener sees end of input right after
            // the request; answerOn then reads until the listener hangs up.
            const QByteArray answer = answerOn(fd);
            ::close(fd);
            // A rejected request gets no bytes back at all, only the hang-up.
            QCOMPARE(answer, raised ? RaiseListener::Answer.toByteArray() : QByteArray());
            QCOMPARE(heard.count(), raised ? 1 : 0);
            if (raised)
                QCOMPARE(heard.at(0).at(0).toByteArray(), token);
        }
    }

    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::newRow("no token") << QByteArray();
        QTest::newRow("a token") << QByteArray("kwin-7f3a");
    }
    // What a second start sends is what the game hears.
    void roundTrip()
    {
        QFETCH(QByteArray, token);
        RaiseListener listener(::geteuid());
        const QByteArray name = freshName();
        QCOMPARE(listener.listen(name), 0);
        QSignalSpy heard(&listener, &RaiseListener::raiseRequested);
        // Runs as the same effective user the listener was given.
        RaiseRequest request(::geteuid());
        QSignalSpy finished(&request, &RaiseRequest::finished);
        // send is expected to return a false value here; the outcome comes later through finished,
        // waited for up to 10 seconds while events run.
        QVERIFY(!request.send(name, token));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QCOMPARE(finished.at(0).at(0).value<RaiseRequest::Outcome>(),
                 RaiseRequest::Outcome::Raised);
        QCOMPARE(heard.count(), 1);
        // An empty token sends the plain request, which the listener reports as an empty byte
        // array.
        QCOMPARE(heard.at(0).at(0).toByteArray(), token);
    }
};

QTEST_GUILESS_MAIN(TestRaiseToken)
#include "tst_raisetoken.moc"
