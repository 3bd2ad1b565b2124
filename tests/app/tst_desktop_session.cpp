// The desktop of its own that the desktop tests start: it leaves nothing behind when the test program is
// killed (ctest's time-out) or crashes, and two of them run side by side on displays of their own.

#include "tests/support/DesktopSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <cstdio>

namespace {

// A process that still runs (a zombie waiting for its parent does not).
bool Running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype end = text.lastIndexOf(')');
    return end >= 0 && text.size() > end + 2 && text.at(end + 2) != 'Z' && text.at(end + 2) != 'X';
}

bool EndsWithin(qint64 pid, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (Running(pid) && clock.elapsed() < ms)
        QThread::msleep(50);
    return !Running(pid);
}

} // namespace

class TestDesktopSession : public QObject {
    Q_OBJECT

private:
    // Runs this program as a session that dies by the signal; its server's and window manager's ids.
    QList<qint64> SessionThatDies(const char* how)
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--session-then"), QLatin1String(how)});
        if (!child.waitForFinished(40000)) {
            child.kill();
            child.waitForFinished();
            return {};
        }
        QList<qint64> ids;
        for (const QByteArray& word : child.readAllStandardOutput().simplified().split(' '))
            if (bool ok = false; word.toLongLong(&ok), ok)
                ids << word.toLongLong();
        return ids;
    }

private slots:
    void nothingLeftBehind_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("killed") << "kill";
        QTest::newRow("crashed") << "abort";
    }

    void nothingLeftBehind()
    {
        QFETCH(QString, how);
        const QList<qint64> ids = SessionThatDies(how.toLatin1().constData());
        QCOMPARE(ids.size(), 2);
        QVERIFY2(EndsWithin(ids.at(0), 10000), "the X server runs on after its test program");
        QVERIFY2(EndsWithin(ids.at(1), 10000), "the window manager runs on after its test program");
    }

    void twoSideBySide()
    {
        DesktopSession one;
        QVERIFY(one.Start());
        const QByteArray first = one.Display();
        DesktopSession two;
        QVERIFY(two.Start());
        QVERIFY(two.Display() != first);
        QVERIFY(one.Managing());
        QVERIFY(two.Managing());
    }
};

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--session-then") == 0) {
        DesktopSession desktop;
        if (!desktop.Start())
            return 2;
        std::printf("%lld %lld\n", desktop.ServerId(), desktop.WindowManagerId());
        std::fflush(stdout);
        if (qstrcmp(argv[2], "kill") == 0)
            std::raise(SIGKILL);
        std::abort();
    }
    if (const QString missing = DesktopSession::Missing(); !missing.isEmpty()) {
        std::printf("SKIP: this test needs a desktop of its own; missing: %s\n", qPrintable(missing));
        return DesktopSession::kSkipped;
    }
    QCoreApplication app(argc, argv);
    TestDesktopSession test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktop_session.moc"
