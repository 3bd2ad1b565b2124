/*
 * The constructor does the whole start-up and blocks until the child process takes a connection or
 * its attempts run out, so a test asks ok() before it uses port() or address(). put() and remove()
 * work straight on the temporary folder, and the handler looks there on each request, so files may
 * change while the server runs. The destructor ends the process before the members go, so the
 * folder is deleted after its reader has stopped.
 */
#pragma once
// A local web server for the notice tests: Python's http.server over a temporary folder, bound to
// 127.0.0.1 on a free port, stopped when the object goes. Given a certificate and its key it speaks
// HTTPS. A file "<path>.redirect" in the folder makes the server answer "<path>" with a redirect to the
// address the file holds.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

class LocalHttpServer {
public:
    explicit LocalHttpServer(const QString& certFile = QString(), const QString& keyFile = QString())
    {
        static const char* const script = R"PY(
import functools, http.server, os, ssl, sys
root, port, cert, key = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        target = os.path.join(root, self.path.split('?')[0].lstrip('/')) + '.redirect'
        if os.path.isfile(target):
            with open(target) as f:
                location = f.read().strip()
            self.send_response(302)
            self.send_header('Location', location)
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        super().do_GET()
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(('127.0.0.1', port), functools.partial(Handler, directory=root))
if cert:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
server.serve_forever()
)PY";
        // Another program can take the port between the probe's close and Python's bind; Python
        // then exits, and the next attempt asks for a new port.
        for (int attempt = 0; attempt < 5 && !m_ready; ++attempt) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0))
                continue;
            m_port = probe.serverPort();
            // The probe has to give the port up first, or Python could not bind it.
            probe.close();
            m_process.setStandardOutputFile(QProcess::nullDevice());
            m_process.setStandardErrorFile(QProcess::nullDevice());
            m_process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), m_root.path(),
                                                                 QString::number(m_port), certFile, keyFile});
            if (!m_process.waitForStarted(5000))
                continue;
            // A bare TCP connection is enough for HTTPS too: the script puts the handshake off
            // until the connection is handled, so this silent probe does not block the accepting
            // loop. The loop ends early when the process has exited.
            for (int i = 0; i < 100 && !m_ready && m_process.state() == QProcess::Running; ++i) {
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, m_port);
                m_ready = s.waitForConnected(100);
                if (!m_ready)
                    QThread::msleep(50);
            }
            // QProcess refuses to start while its earlier process still runs, so that one is ended
            // before the next attempt.
            if (!m_ready) {
                m_process.kill();
                m_process.waitForFinished(3000);
            }
        }
    }
    ~LocalHttpServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000)) {
                m_process.kill();
                m_process.waitForFinished(3000);
            }
        }
    }
    bool ok() const { return m_ready; }
    quint16 port() const { return m_port; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // Writes a file below the served folder.
    bool put(const QString& path, const QByteArray& bytes) const
    {
        const QString full = m_root.filePath(path);
        // Opening a file does not create its folders: for "a/b.txt" the folder "a" is made here.
        QDir().mkpath(QFileInfo(full).path());
        QFile f(full);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }
    bool remove(const QString& path) const { return QFile::remove(m_root.filePath(path)); }

private:
    QTemporaryDir m_root;
    QProcess m_process;
    // Keeps the last port tried even when no server came up; m_ready alone tells whether it
    // answers.
    quint16 m_port = 0;
    bool m_ready = false;
};
