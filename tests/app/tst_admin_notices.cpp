// The notices of the maker's servers against a local HTTP server: the KEY:value configuration, the
// special message and the migration assistant's message with what they keep in the INI file, capped and
// escaped server values, the notice threads, the link toolbar's banner, the survey invitation, and the
// manuals.
#include "db/AppContext.h"
#include "app/notices/CAsmNotice.h"
#include "app/notices/CAsmWebAdDlg.h"
#include "app/notices/CNoticeThread.h"
#include "app/notices/CSurveyInvitation.h"
#include "app/notices/CSurveyInvitationDlg.h"
#include "app/notices/CVeyNetBannerDlg.h"
#include "app/notices/CVeyNetNotice.h"
#include "app/notices/CVeyNetWebAdDlg.h"
#include "ui/CWebBrowser2.h"
#include "app/frame/CPdfViewWnd.h"
#include "app/frame/HelpCommands.h"
#include "app/notices/HttpFetch.h"
#include "LocalHttpServer.h"
#include "app/notices/NoticeText.h"
#include "app/notices/NoticeThreads.h"
#include "tests/support/TestMessageBoxes.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTextDocument>
#include <QDesktopServices>
#include <QApplication>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray Png(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString Ini(const QString& section, const QString& key)
{
    return VeyApp().GetProfileString(section, key);
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The bytes a view's document holds for a picture: empty when it refused to load it.
QByteArray ImageBytes(CWebBrowser2& view, const QUrl& url)
{
    const QVariant v = view.document()->resource(QTextDocument::ImageResource, url);
    if (v.userType() == QMetaType::QImage) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        v.value<QImage>().save(&buffer, "PNG");
        return bytes;
    }
    return v.toByteArray();
}

// The name the HTTPS peer's certificate is made for; the tests route it to the local servers.
const QString kTlsHost = QStringLiteral("notices.test");

} // namespace

// Stands in for the desktop's handler of local files.
class DesktopCatcher : public QObject {
    Q_OBJECT
public:
    QStringList urls;
public slots:
    void open(const QUrl& url) { urls << url.toString(); }
};

class TestAdminNotices : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;
    std::unique_ptr<LocalHttpServer> m_server;
    std::unique_ptr<LocalHttpServer> m_tls; // HTTPS with a certificate of its own for kTlsHost
    QString m_cert;

    // Routes kTlsHost: port 443 to the HTTPS peer (or "closed" / "plain" for a closed port or the plain
    // HTTP peer), port 80 to the plain HTTP peer; trusts the peer's certificate when asked.
    void RouteTls(const QString& https, bool trusted)
    {
        quint16 port = m_tls->port();
        if (https == "plain")
            port = m_server->port();
        if (https == "closed") {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            port = closed.serverPort();
        }
        HttpFetch::SetTestRouting({QString("%1:443:127.0.0.1:%2").arg(kTlsHost, QString::number(port)),
                                   QString("%1:80:127.0.0.1:%2").arg(kTlsHost, QString::number(m_server->port()))},
                                  trusted ? m_cert : QString());
    }

    void UseServer()
    {
        VeyApp().WriteProfileString("NETMSG", "Domain", m_server->address());
        VeyApp().WriteProfileString("ASMMSG", "Domain", m_server->address());
        VeyApp().WriteProfileString("Adresy", "SerwerKomunikatow", m_server->address());
    }
    void PutConfig(const QByteArray& text) { QVERIFY(m_server->put("vey/in-app/veynetad-v2.cfg", text)); }

private slots:
    void initTestCase()
    {
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        QDir().mkpath(m_home.path() + "/Korfin/VEY Lumetra/LOG");
        for (const char* proxy : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
            qunsetenv(proxy);
        m_server = std::make_unique<LocalHttpServer>();
        QVERIFY(m_server->ok());
        QVERIFY(m_server->put("vey/in-app/pic.png", Png(120, 40)));
        QVERIFY(m_server->put("vey/in-app/vey-lumetra-reklama.png", Png(900, 60)));

        // A self-signed certificate for the HTTPS peer, made for this run.
        m_cert = m_home.filePath("tls-cert.pem");
        const QString key = m_home.filePath("tls-key.pem");
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                  "-keyout", key, "-out", m_cert, "-days", "2", "-subj", "/CN=" + kTlsHost, "-addext",
                                  "subjectAltName=DNS:" + kTlsHost});
        QVERIFY(openssl.waitForFinished(30000));
        QVERIFY2(openssl.exitCode() == 0, openssl.readAllStandardError().constData());
        m_tls = std::make_unique<LocalHttpServer>(m_cert, key);
        QVERIFY(m_tls->ok());
        QVERIFY(m_tls->put("vey/in-app/pic.png", Png(120, 40)));
        QVERIFY(m_tls->put("vey/in-app/vey-lumetra-reklama.png", Png(900, 60)));
    }
    void init()
    {
        QFile::remove(m_home.filePath("VEYLumetra.ini"));
        VeyApp().SetProfilePath(m_home.filePath("VEYLumetra.ini"));
        UseServer();
    }
    void cleanup() { HttpFetch::SetTestRouting({}, {}); }
    void cleanupTestCase()
    {
        NoticeThreads::Stop();
        m_tls.reset();
        m_server.reset();
        VeyApp().SetProfilePath(QString());
    }

    void keyValueLines()
    {
        const QHash<QString, QString> v = NoticeText::ParseKeyValues(
            "  TITLE:Nowy: tytuł  \n\n:BEZKLUCZA\nbez dwukropka\nshow:TRUE\nSHOW:false\nSHOW:TRUE\r\nWIDTH: 12");
        QCOMPARE(v.value("TITLE"), QString("Nowy: tytuł"));
        QCOMPARE(v.value("SHOW"), QString("TRUE"));       // the last line of a key wins
        QCOMPARE(v.value("show"), QString("TRUE"));       // another key: case matters
        QCOMPARE(v.value("WIDTH"), QString(" 12"));       // the value is not trimmed
        QCOMPARE(v.size(), 4);
        QVERIFY(NoticeText::IsValidDomain("serwis.vey.pl"));
        QVERIFY(NoticeText::IsValidDomain("127.0.0.1:8080"));
        QVERIFY(!NoticeText::IsValidDomain("a"));
        QVERIFY(!NoticeText::IsValidDomain("evil.pl/x"));
        QVERIFY(!NoticeText::IsValidDomain("under_score.pl"));
        const QDateTime t(QDate(2024, 3, 5), QTime(7, 8, 9));
        QCOMPARE(NoticeText::FormatIniDate(t), QString("03/05/2024 07:08:09"));
        QCOMPARE(NoticeText::ParseIniDate("03/05/2024 07:08:09"), t);
        QVERIFY(!NoticeText::ParseIniDate("5.3.2024 7:08").isValid());
        // Working days 7:00 to 17:59 only.
        QVERIFY(NoticeText::IsNoticeTime(QDateTime(QDate(2024, 3, 4), QTime(7, 0))));
        QVERIFY(!NoticeText::IsNoticeTime(QDateTime(QDate(2024, 3, 4), QTime(18, 0))));
        QVERIFY(!NoticeText::IsNoticeTime(QDateTime(QDate(2024, 3, 9), QTime(10, 0))));
        QVERIFY(!NoticeThreads::Start(QDateTime(QDate(2024, 3, 9), QTime(10, 0))));
        // Only web links leave the program.
        QVERIFY(NoticeText::IsWebLink(QUrl("https://www.vey.pl/a")));
        QVERIFY(!NoticeText::IsWebLink(QUrl("javascript:alert(1)")));
        QVERIFY(!NoticeText::IsWebLink(QUrl("file:///etc/passwd")));
    }

    void specialMessage_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<bool>("forceHttp");
        QTest::addColumn<bool>("shown");
        QTest::newRow("https answered without TLS: no fall-back to http")
            << QByteArray("TITLE:Nowość\nFILE:pic.png\nWIDTH:120\nHEIGHT:40\nSHOW:true\n") << false << false;
        QTest::newRow("forced http") << QByteArray("FILE:pic.png\nSHOW:TRUE") << true << true;
        QTest::newRow("no SHOW line") << QByteArray("TITLE:x\nFILE:pic.png") << true << false;
        QTest::newRow("key in small letters") << QByteArray("show:TRUE\nFILE:pic.png") << true << false;
        QTest::newRow("oversized") << QByteArray("SHOW:TRUE\nFILE:pic.png\n") + QByteArray(100 * 1024, 'x') << true << false;
    }
    void specialMessage()
    {
        QFETCH(QByteArray, config);
        QFETCH(bool, forceHttp);
        QFETCH(bool, shown);
        PutConfig(config);
        VeyApp().WriteProfileString("NETMSG", "ForceHttp", forceHttp ? "1" : "0");
        auto notice = std::make_shared<CVeyNetNotice>();
        notice->Prepare();
        notice->Check();
        notice->Finish();
        QCOMPARE(notice->ShouldShow(), shown);
        if (!shown)
            return;
        QVERIFY(!notice->m_secure);
        QCOMPARE(notice->PictureUrl(), "http://" + m_server->address() + "/vey/in-app/pic.png");
        QVERIFY(!notice->m_picture.isEmpty());

        CVeyNetWebAdDlg dlg(notice);
        QVERIFY(!dlg.Browser()->isHidden());
        QVERIFY(!dlg.Browser()->document()->resource(QTextDocument::ImageResource, QUrl(notice->PictureUrl())).isNull());
        dlg.CloseButton()->click();
        QCOMPARE(Ini("NETMSG", "Read"), QString("pic.png"));
        // Closed once, the same notice does not come again.
        CVeyNetNotice again;
        again.Prepare();
        again.Check();
        again.Finish();
        QVERIFY(!again.ShouldShow());
    }

    void hostileValuesStayText()
    {
        PutConfig("SHOW:TRUE\nTITLE:<script>alert(1)</script>\nLINK:x\" onmouseover=\"alert(1)\n"
                  "BGCOLOR:red;}</style><script>alert(2)</script>\nFILE:../../etc/passwd\nWIDTH:99999999\n");
        VeyApp().WriteProfileString("NETMSG", "ForceHttp", "1");
        CVeyNetNotice notice;
        notice.Prepare();
        notice.Check();
        notice.Finish();
        QVERIFY(notice.ShouldShow());
        const QString html = notice.BuildHtml();
        QVERIFY2(!html.contains("<script") && !html.contains("\" onmouseover"), qPrintable(html));
        QVERIFY(html.contains("background: #3698cf;"));
        QVERIFY(html.contains("/vey/in-app/..%2F..%2Fetc%2Fpasswd"));
        QCOMPARE(notice.m_width, 4000);
        // The caption is plain text; the picture cannot be fetched, so the view hides.
        CVeyNetWebAdDlg dlg(std::make_shared<CVeyNetNotice>(notice));
        QCOMPARE(dlg.windowTitle(), QString("<script>alert(1)</script>"));
        QVERIFY(dlg.Browser()->isHidden());
    }

    // The view reads no picture, style sheet or page that a downloaded page names: not a local file
    // (under any spelling of its address) and not a device.
    void viewLoadsNothingOnItsOwn()
    {
        QTemporaryDir local;
        const QString png = local.filePath("local.png"), css = local.filePath("style.css");
        QVERIFY(WriteFile(png, Png(8, 8)));
        QVERIFY(WriteFile(css, "p { color: red }"));
        CWebBrowser2 view;
        view.Navigate2("about:blank");
        view.Write(QString("<html><head><link rel=\"stylesheet\" href=\"%2\"></head><body><p>Tekst</p>"
                           "<img src=\"%1\"><img src=\"%3\"></body></html>")
                       .arg(png, css, QUrl::fromLocalFile(png).toString()));
        view.resize(300, 200);
        view.show();
        QCoreApplication::processEvents();
        QVERIFY(view.toPlainText().contains("Tekst"));
        for (const QUrl& url : {QUrl(png), QUrl::fromLocalFile(png)}) {
            QVERIFY2(view.loadResource(QTextDocument::ImageResource, url).toByteArray().isEmpty(), qPrintable(url.toString()));
            QVERIFY2(ImageBytes(view, url) != Png(8, 8), qPrintable(url.toString()));
        }
        QVERIFY(view.loadResource(QTextDocument::StyleSheetResource, QUrl(css)).toByteArray().isEmpty());
        QVERIFY(view.loadResource(QTextDocument::HtmlResource, QUrl::fromLocalFile(css)).toByteArray().isEmpty());

        // What the window hands the document is shown.
        view.document()->addResource(QTextDocument::ImageResource, QUrl("https://serwer/p.png"), QImage(3, 3, QImage::Format_RGB32));
        QCOMPARE(view.document()->resource(QTextDocument::ImageResource, QUrl("https://serwer/p.png")).value<QImage>().size(),
                 QSize(3, 3));

        // A page naming /dev/zero: asked for in a child process with little memory to spare, so that a view
        // that reads the device ends that child rather than the machine's memory.
        CWebBrowser2 device;
        device.Navigate2("about:blank");
        device.Write("<html><body><img src=\"/dev/zero\" width=\"10\" height=\"10\"></body></html>");
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            long pages = 0;
            if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(statm, "%ld", &pages) != 1)
                    pages = 0;
                std::fclose(statm);
            }
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
            if (pages <= 0 || ::setrlimit(RLIMIT_AS, &limit) != 0)
                ::_exit(3);
            const QVariant v = device.document()->resource(QTextDocument::ImageResource, QUrl("/dev/zero"));
            ::_exit(v.toByteArray().isEmpty() ? 0 : 1);
        }
        int status = 0;
        pid_t done = 0;
        for (int i = 0; i < 200 && done == 0; ++i) {
            done = ::waitpid(child, &status, WNOHANG);
            if (done == 0)
                QThread::msleep(50);
        }
        if (done == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            QFAIL("the view kept reading /dev/zero");
        }
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0,
                 qPrintable(QString("child status %1").arg(status)));
    }

    // HTTPS is left for plain HTTP only when no connection to it can be made at all; the notice is marked
    // secure by the address its configuration finally came from.
    void httpsIsNotDowngraded_data()
    {
        QTest::addColumn<QString>("https");   // "tls", "plain" (no TLS on the port) or "closed"
        QTest::addColumn<bool>("trusted");    // the peer's certificate is trusted
        QTest::addColumn<bool>("redirect");   // the HTTPS peer redirects the configuration to http
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("secure");
        QTest::newRow("trusted certificate") << "tls" << true << false << true << true;
        QTest::newRow("untrusted certificate: nothing") << "tls" << false << false << false << false;
        QTest::newRow("no TLS on the https port: nothing") << "plain" << true << false << false << false;
        QTest::newRow("https port closed: plain http") << "closed" << true << false << true << false;
        QTest::newRow("redirected to http: not secure") << "tls" << true << true << true << false;
    }
    void httpsIsNotDowngraded()
    {
        QFETCH(QString, https);
        QFETCH(bool, trusted);
        QFETCH(bool, redirect);
        QFETCH(bool, shown);
        QFETCH(bool, secure);
        PutConfig("SHOW:TRUE\nFILE:pic.png\nTITLE:http\n");
        QVERIFY(m_tls->put("vey/in-app/veynetad-v2.cfg", "SHOW:TRUE\nFILE:pic.png\nTITLE:https\n"));
        m_tls->remove("vey/in-app/veynetad-v2.cfg.redirect");
        if (redirect)
            QVERIFY(m_tls->put("vey/in-app/veynetad-v2.cfg.redirect", ("http://" + kTlsHost + "/vey/in-app/veynetad-v2.cfg").toUtf8()));
        RouteTls(https, trusted);
        VeyApp().WriteProfileString("NETMSG", "Domain", kTlsHost);
        VeyApp().WriteProfileString("NETMSG", "ForceHttp", "0");
        CVeyNetNotice notice;
        notice.Prepare();
        notice.Check();
        notice.Finish();
        QCOMPARE(notice.ShouldShow(), shown);
        if (!shown)
            return;
        QCOMPARE(notice.m_secure, secure);
        QCOMPARE(notice.m_title, QString(secure ? "https" : "http"));
        QCOMPARE(notice.PictureUrl(), QString(secure ? "https://" : "http://") + kTlsHost + "/vey/in-app/pic.png");
        QVERIFY(!notice.m_picture.isEmpty());
    }

    void assistantMessage()
    {
        QVERIFY(m_server->put("page.html", "<html><body><p>Wiadomość</p><a href=\"javascript:alert(1)\">x</a></body></html>"));
        QVERIFY(m_server->put("vey/msg", ("TITLE:Asystent\nURL:http://" + m_server->address() + "/page.html\nWIDTH:300\nHEIGHT:200\n").toUtf8()));
        const QDateTime now = QDateTime::currentDateTime();
        auto notice = std::make_shared<CAsmNotice>();
        QVERIFY(notice->Prepare(now));
        QVERIFY(notice->m_forceHttp); // forced unless the INI says "0"
        notice->Check();
        notice->Finish(now);
        QVERIFY(notice->ShouldShow());
        QVERIFY(notice->m_page.contains("Wiadomość"));
        QCOMPARE(NoticeText::ParseIniDate(Ini("ASMMSG", "next_ping")).secsTo(now.addSecs(15 * 3600)) / 60, 0);
        // Asked recently: no request at all.
        CAsmNotice recent;
        QVERIFY(!recent.Prepare(now));

        CAsmWebAdDlg dlg(notice);
        QVERIFY(dlg.Browser()->toPlainText().contains("Wiadomość"));
        dlg.m_askLater = [](int& hours) {
            hours = -1;
            return true;
        };
        dlg.NoThanksButton()->click();
        QCOMPARE(Ini("ASMMSG", "doneId"), notice->m_url);
        QCOMPARE(notice->Postpone(43800, now), "http://" + m_server->address() + "/rezygnacja/");
        QCOMPARE(NoticeText::ParseIniDate(Ini("ASMMSG", "next_show")).date(), now.addSecs(qint64(43800) * 3600).date());

        // The message dropped for good is not shown; an address in capitals is no message.
        VeyApp().WriteProfileString("ASMMSG", "next_ping", "");
        VeyApp().WriteProfileString("ASMMSG", "next_show", "");
        CAsmNotice done;
        QVERIFY(done.Prepare(now));
        done.Check();
        done.Finish(now);
        QVERIFY(!done.ShouldShow());
        QVERIFY(m_server->put("vey/msg", ("URL:HTTP://" + m_server->address() + "/page.html\n").toUtf8()));
        CAsmNotice capitals;
        QVERIFY(capitals.Prepare(now));
        capitals.Check();
        QVERIFY(!capitals.ShouldShow());
    }

    void noticeThreadsShowOnTheMainThread()
    {
        PutConfig("SHOW:TRUE\nFILE:pic.png\nTITLE:Z wątku\n");
        VeyApp().WriteProfileString("NETMSG", "ForceHttp", "1");
        QVERIFY(m_server->put("vey/msg", "TITLE:brak\n"));
        QVERIFY(NoticeThreads::Start(QDateTime(QDate(2024, 3, 4), QTime(10, 0))));
        QVERIFY(NoticeThreads::Thread(0) && NoticeThreads::Thread(1));
        QTRY_VERIFY_WITH_TIMEOUT(!NoticeThreads::Thread(0)->IsRunning() && !NoticeThreads::Thread(1)->IsRunning(), 20000);
        QWidget* window = NoticeThreads::Thread(0)->Window();
        QVERIFY(window);
        QCOMPARE(window->thread(), QThread::currentThread());
        QCOMPARE(window->windowTitle(), QString("Z wątku"));
        QVERIFY(!NoticeThreads::Thread(1)->Window());
        QPointer<QWidget> guard(window);
        NoticeThreads::Stop();
        QTRY_VERIFY(guard.isNull() || !guard->isVisible());
    }

    void banner()
    {
        VeyApp().WriteProfileString("Adresy", "SerwerKomunikatow", kTlsHost);
        {
            RouteTls("tls", true);
            CVeyNetBannerDlg dlg;
            QTRY_VERIFY_WITH_TIMEOUT(dlg.IsSettled(), 20000);
            QVERIFY(!dlg.Browser()->isHidden());
            QVERIFY(dlg.Picture()->isHidden());
            QVERIFY(dlg.Browser()->toHtml().contains("https://" + kTlsHost + "/vey/in-app/vey-lumetra-reklama.png"));
        }
        {
            // A certificate that cannot be checked: the built-in picture, not the picture over plain http.
            RouteTls("tls", false);
            CVeyNetBannerDlg dlg;
            QTRY_VERIFY_WITH_TIMEOUT(dlg.IsSettled(), 20000);
            QVERIFY(dlg.Browser()->isHidden());
            QVERIFY(!dlg.Picture()->isHidden());
        }
        {
            // HTTPS cannot be reached at all: plain http.
            RouteTls("closed", true);
            CVeyNetBannerDlg dlg;
            QTRY_VERIFY_WITH_TIMEOUT(dlg.IsSettled(), 20000);
            QVERIFY(!dlg.Browser()->isHidden());
            QVERIFY(dlg.Browser()->toHtml().contains("http://" + kTlsHost + "/vey/in-app/vey-lumetra-reklama.png"));
        }
        HttpFetch::SetTestRouting({}, {});
        // Nobody answers: the built-in picture.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        VeyApp().WriteProfileString("Adresy", "SerwerKomunikatow", QString("127.0.0.1:%1").arg(port));
        CVeyNetBannerDlg dlg;
        QTRY_VERIFY_WITH_TIMEOUT(dlg.IsSettled(), 20000);
        QVERIFY(dlg.Browser()->isHidden());
        QVERIFY(!dlg.Picture()->isHidden());
        QVERIFY(!CVeyNetBannerDlg::BuildHtml("http://a/b.png", "https://x\"><script>").contains("<script"));
    }

    void surveyInvitation()
    {
        QSettings* ini = &VeyApp().Profile();
        CSurveyInvitation survey;
        QCOMPARE(survey.VersionText(), QString("2.24"));
        const QDateTime now(QDate(2024, 6, 3), QTime(12, 0));
        QVERIFY(survey.IsDueAt(now));
        QVERIFY(!survey.IsDueAt(QDateTime(QDate(2023, 1, 26), QTime(23, 0))));
        QVERIFY(!survey.IsDueAt(QDateTime(QDate(2023, 1, 27), QTime(0, 0))));
        survey.PostponeFrom(48, now);
        QCOMPARE(ini->value("Ankiety/next_check").toString(), QString("06/05/2024 12:00:00"));
        QVERIFY(!survey.IsDueAt(now.addSecs(47 * 3600)));
        QVERIFY(survey.IsDueAt(now.addSecs(48 * 3600 + 1)));
        survey.PostponeFrom(0, now); // "Następnym razem"
        QVERIFY(survey.IsDueAt(now));
        VeyApp().WriteProfileString("Ankiety", "next_check", "2024.06.10 12:00"); // another locale's form
        QVERIFY(survey.IsDueAt(now));
        QCOMPARE(survey.BuildUrl(), QString("https://ankiety.vey.pl/ankiety/vey/2.24/?src=prog"));
        QCOMPARE(ini->value("Ankiety/done_ver").toString(), QString("2.24"));
        QVERIFY(!survey.IsDueAt(now));
        // Another version invites again.
        survey.m_versionText = "2.25";
        QVERIFY(survey.IsDueAt(now));
        survey.Decline();
        QVERIFY(!survey.IsDueAt(now));
    }

    // "Przejdź do ankiety" (the default button: Enter) where the desktop has no browser: the user is
    // told, with the survey's address, and the invitation stays for the next start; with a browser the
    // survey opens there and the invitation is done for this version.
    void surveyWithoutBrowser()
    {
        QSettings* ini = &VeyApp().Profile();
        ini->remove("Ankiety");
        const auto answerWithEnter = [] {
            QTimer::singleShot(100, [] {
                if (auto* dlg = qobject_cast<CSurveyInvitationDlg*>(QApplication::activeModalWidget()))
                    QTest::keyClick(dlg, Qt::Key_Return);
            });
        };
        TestMessageBoxes boxes;
        answerWithEnter();
        RunSurveyInvitation(nullptr);
        // The invitation's state first, then what the user was told.
        QCOMPARE(ini->value("Ankiety/done_ver").toString(), QString());
        QVERIFY(CSurveyInvitation().IsDue());
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.texts().first().startsWith("Nie znaleziono przeglądarki internetowej")
                     && boxes.texts().first().contains(QString("https://ankiety.vey.pl/ankiety/vey/2.24/?src=prog")),
                 qPrintable(boxes.texts().first()));

        DesktopCatcher browser;
        QDesktopServices::setUrlHandler("https", &browser, "open");
        answerWithEnter();
        RunSurveyInvitation(nullptr);
        QDesktopServices::unsetUrlHandler("https");
        QCOMPARE(browser.urls, QStringList{QString("https://ankiety.vey.pl/ankiety/vey/2.24/?src=prog")});
        QCOMPARE(ini->value("Ankiety/done_ver").toString(), QString("2.24"));
        QVERIFY(!CSurveyInvitation().IsDue());
        QCOMPARE(boxes.count(), 1);
        ini->remove("Ankiety");
    }

    void manuals()
    {
        QTemporaryDir folder;
        QStringList opened;
        HelpCommands::Desktop saved = HelpCommands::DesktopServices();
        HelpCommands::DesktopServices().open = [&](const QString& path) {
            opened << QFileInfo(path).fileName();
            return true;
        };
        auto touch = [&](const char* name) {
            QFile f(folder.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        };
        TestMessageBoxes boxes;
        HelpCommands::OpenManual(folder.path());
        QCOMPARE(boxes.texts(), QStringList{"Brak pliku podręcznika! Upewnij się, że program został prawidłowo zainstalowany."});
        touch("VEYLumetra.chm");
        HelpCommands::OpenManual(folder.path());
        QCOMPARE(opened, QStringList{"VEYLumetra.chm"});
        touch("VEYLumetra.pdf");
        touch("VEYLumetraOstrel.pdf");
        // The program shows PDF files itself: no question about a program of the desktop for them.
        HelpCommands::OpenManual(folder.path());
        QCOMPARE(opened.last(), QString("VEYLumetraOstrel.pdf"));
        touch("Skontrum.pdf");
        HelpCommands::OpenStocktakingManual(folder.path());
        QCOMPARE(opened.last(), QString("Skontrum.pdf"));
        QCOMPARE(boxes.count(), 1);
        HelpCommands::DesktopServices() = saved;

        // A manual the program's window cannot read (the files here are empty) is said to be so rather
        // than handed to the desktop, which may have no program for it.
        DesktopCatcher desktop;
        QDesktopServices::setUrlHandler("file", &desktop, "open");
        boxes.clear();
        HelpCommands::OpenStocktakingManual(folder.path());
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(desktop.urls, QStringList());
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.texts().first().startsWith("Nie można otworzyć pliku ") && boxes.texts().first().contains("Skontrum.pdf"),
                 qPrintable(boxes.texts().join(" | ")));
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<CPdfViewWnd*>(w) || !w->isVisible());
    }

    // The maker's home page opens in the desktop's browser; where none can be started, that is said.
    void homePageWithoutBrowser()
    {
        TestMessageBoxes boxes;
        DesktopCatcher browser;
        QDesktopServices::setUrlHandler("https", &browser, "open");
        HelpCommands::OpenHomePage();
        QDesktopServices::unsetUrlHandler("https");
        QCOMPARE(browser.urls, QStringList{"https://www.vey.pl/"});
        QCOMPARE(boxes.count(), 0);

        // No handler and no program of the desktop to hand the address to.
        QTemporaryDir empty;
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", empty.path().toUtf8());
        HelpCommands::OpenHomePage();
        qputenv("PATH", path);
        QCOMPARE(boxes.texts(), QStringList{"Nie udało się uruchomić przeglądarki internetowej. Strona domowa: https://www.vey.pl/"});
        QVERIFY(boxes.shown().first().flags & Vey::MB_ICONWARNING);
    }
};

QTEST_MAIN(TestAdminNotices)
#include "tst_admin_notices.moc"
