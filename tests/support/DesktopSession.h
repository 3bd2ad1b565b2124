#pragma once
// A real desktop for the tests that must see what a window manager does (which window has the keyboard
// after another one closed, what a title bar shows): an X server of its own (Xvfb, 1600×1000) with the
// openbox window manager on it, started before the application object and ended with the session. The
// program then runs on Qt's xcb platform instead of the offscreen one. Both programs come with the test
// packages of scripts/install-deps.sh.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtGlobal>

#include <cstdio>

class DesktopSession {
public:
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

    // Starts both and points the program at them (DISPLAY, QT_QPA_PLATFORM); false, with the reason on
    // standard error, when either does not come up.
    bool Start()
    {
        if (!m_dir.isValid())
            return Fail("no temporary folder");
        // The server names its display once it takes connections.
        m_server.setProgram(QStringLiteral("Xvfb"));
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                               QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp")});
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.start();
        if (!m_server.waitForStarted(10000))
            return Fail("Xvfb does not start (package xvfb)");
        QByteArray number;
        QElapsedTimer clock;
        clock.start();
        while (!number.contains('\n') && clock.elapsed() < 20000 && m_server.state() == QProcess::Running) {
            m_server.waitForReadyRead(500);
            number += m_server.readAllStandardOutput();
        }
        if (!number.contains('\n'))
            return Fail("Xvfb names no display");
        const QByteArray display = ':' + number.trimmed();
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");

        // The window manager runs its start-up command once it manages the screen.
        const QString ready = m_dir.filePath(QStringLiteral("ready"));
        m_windowManager.setProgram(QStringLiteral("openbox"));
        m_windowManager.setArguments({QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                      QStringLiteral("touch ") + ready});
        m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_windowManager.setStandardOutputFile(QProcess::nullDevice());
        m_windowManager.start();
        if (!m_windowManager.waitForStarted(10000))
            return Fail("openbox does not start (package openbox)");
        clock.restart();
        while (!QFile::exists(ready) && clock.elapsed() < 20000 && m_windowManager.state() == QProcess::Running)
            QThread::msleep(50);
        if (!QFile::exists(ready))
            return Fail("openbox does not come up");
        return true;
    }

private:
    static bool Fail(const char* why)
    {
        std::fprintf(stderr, "DesktopSession: %s\n", why);
        return false;
    }

    QTemporaryDir m_dir;
    QProcess m_server;
    QProcess m_windowManager;
};
