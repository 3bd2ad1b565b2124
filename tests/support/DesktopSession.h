#pragma once
// A real desktop for the tests that must see what a window manager does (which window has the keyboard
// after another one closed, what a title bar shows then): an X server of its own (Xvfb, 1600×1000, on a
// display number the server picks free) with the openbox window manager on it, started before the
// application object and ended with the session. The program then runs on Qt's xcb platform on that
// display instead of the offscreen one, and xdotool clicks with the server's own pointer where a user
// would. The three come with the test packages of scripts/install-deps.sh; without them the test is
// skipped (Missing() names what is missing).

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtGlobal>

#include <cstdio>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

class DesktopSession {
public:
    // ctest's code for a skipped test (SKIP_RETURN_CODE).
    static constexpr int kSkipped = 77;

    DesktopSession() = default;
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    ~DesktopSession()
    {
        for (QProcess* p : {&m_windowManager, &m_server}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(2000);
            }
        }
    }

    // The programs of the desktop this machine lacks, empty when both are there.
    static QString Missing()
    {
        QStringList missing;
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            missing << QStringLiteral("Xvfb (package xvfb)");
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            missing << QStringLiteral("openbox (package openbox)");
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            missing << QStringLiteral("xdotool (package xdotool)");
        return missing.join(QStringLiteral(", "));
    }

    // Starts both and points the program at them (DISPLAY, QT_QPA_PLATFORM); false, with the reason on
    // standard error, when either does not come up.
    bool Start()
    {
        if (!m_dir.isValid())
            return Fail("no temporary folder");
        // The server takes a free display number itself and names it once it takes connections.
        m_server.setProgram(QStringLiteral("Xvfb"));
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                               QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp")});
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        EndsWithThisProgram(m_server);
        m_server.setStandardErrorFile(m_dir.filePath(QStringLiteral("xvfb.log")));
        m_server.start();
        if (!m_server.waitForStarted(10000))
            return Fail("Xvfb does not start");
        QByteArray number;
        QElapsedTimer clock;
        clock.start();
        while (!number.contains('\n') && clock.elapsed() < 20000 && m_server.state() == QProcess::Running) {
            m_server.waitForReadyRead(200);
            number += m_server.readAllStandardOutput();
        }
        if (!number.contains('\n'))
            return Fail("Xvfb names no display");
        m_display = ':' + number.trimmed();
        qputenv("DISPLAY", m_display);
        qputenv("QT_QPA_PLATFORM", "xcb");
        qunsetenv("XAUTHORITY");

        // The window manager runs its start-up command once it has taken the screen.
        const QString ready = m_dir.filePath(QStringLiteral("ready"));
        m_windowManager.setProgram(QStringLiteral("openbox"));
        m_windowManager.setArguments({QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                      QStringLiteral("touch ") + ready});

        m_windowManager.setStandardOutputFile(QProcess::nullDevice());
        EndsWithThisProgram(m_windowManager);
        m_windowManager.setStandardErrorFile(m_dir.filePath(QStringLiteral("openbox.log")));
        m_windowManager.start();
        if (!m_windowManager.waitForStarted(10000))
            return Fail("openbox does not start");
        clock.restart();
        while (!QFile::exists(ready) && clock.elapsed() < 20000 && m_windowManager.state() == QProcess::Running)
            QThread::msleep(20);
        if (!QFile::exists(ready))
            return Fail("openbox does not take the screen");
        return true;
    }

    QByteArray Display() const { return m_display; }
    qint64 ServerId() const { return m_server.processId(); }
    qint64 WindowManagerId() const { return m_windowManager.processId(); }
    // The window manager still runs (it ends when another one takes the screen or it fails).
    bool Managing() const { return m_windowManager.state() == QProcess::Running; }

private:
    // The server and the window manager end with the test program however it ends: a crash or ctest's
    // kill at its time-out runs no destructor, and a server left behind would hold its display for ever.
    static void EndsWithThisProgram(QProcess& process)
    {
        const pid_t parent = ::getpid();
        process.setChildProcessModifier([parent] {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The program may have ended between the fork and the line above.
            if (::getppid() != parent)
                ::_exit(1);
        });
    }

    static bool Fail(const char* why)
    {
        std::fprintf(stderr, "DesktopSession: %s\n", why);
        return false;
    }

    QTemporaryDir m_dir;
    QProcess m_server;
    QProcess m_windowManager;
    QByteArray m_display;
};
