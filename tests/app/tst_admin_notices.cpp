// The notices of the maker's servers against a local HTTP server: the KEY:value configuration, the
// special message and the migration assistant's message with what they keep in the INI file, capped and
// escaped server values, the notice threads, the link toolbar's banner, the survey invitation, and the
// manuals.
#include "AppContext.h"
#include "CAsmNotice.h"
#include "CAsmWebAdDlg.h"
#include "CNoticeThread.h"
#include "CSurveyInvitation.h"
#include "CVeyNetBannerDlg.h"
#include "CVeyNetNotice.h"
#include "CVeyNetWebAdDlg.h"
#include "CWebBrowser2.h"
#include "HelpCommands.h"
#include "LocalHttpServer.h"
#include "NoticeText.h"
#include "NoticeThreads.h"
#include "TestMessageBoxes.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTextDocument>
#include <QtTest>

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

} // namespace

class TestAdminNotices : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;
    std::unique_ptr<LocalHttpServer> m_server;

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
        m_server = std::make_unique<LocalHttpServer>();
        QVERIFY(m_server->ok());
        QVERIFY(m_server->put("vey/in-app/pic.png", Png(120, 40)));
        QVERIFY(m_server->put("vey/in-app/vey-lumetra-reklama.png", Png(900, 60)));
    }
    void init()
    {
        QFile::remove(m_home.filePath("VEYLumetra.ini"));
        VeyApp().SetProfilePath(m_home.filePath("VEYLumetra.ini"));
        UseServer();
    }
    void cleanupTestCase()
    {
        NoticeThreads::Stop();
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
        QTest::newRow("shown over http after https fails") << QByteArray("TITLE:Nowość\nFILE:pic.png\nWIDTH:120\nHEIGHT:40\nSHOW:true\n") << false << true;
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
        {
            CVeyNetBannerDlg dlg;
            QTRY_VERIFY_WITH_TIMEOUT(dlg.IsSettled(), 20000);
            QVERIFY(!dlg.Browser()->isHidden());
            QVERIFY(dlg.Picture()->isHidden());
        }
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

    void manuals()
    {
        QTemporaryDir folder;
        QStringList opened;
        bool viewer = true;
        HelpCommands::Desktop saved = HelpCommands::DesktopServices();
        HelpCommands::DesktopServices().open = [&](const QString& path) { opened << QFileInfo(path).fileName(); };
        HelpCommands::DesktopServices().pdfViewerPresent = [&] { return viewer; };
        auto touch = [&](const char* name) {
            QFile f(folder.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        };
        TestMessageBoxes boxes;
        HelpCommands::OpenManual(folder.path());
        QCOMPARE(boxes.texts(), QStringList{"Brak pliku podręcznika! Upewnij się, że program został prawidłowo zainstalowany."});
        touch("VEYLumetra.chm");
        viewer = false;
        HelpCommands::OpenManual(folder.path());
        QCOMPARE(opened, QStringList{"VEYLumetra.chm"}); // no question for the help file
        QCOMPARE(boxes.count(), 1);
        touch("VEYLumetra.pdf");
        touch("VEYLumetraOstrel.pdf");
        boxes.queueAnswer(Vey::IDNO);
        HelpCommands::OpenManual(folder.path());
        QCOMPARE(opened.size(), 1);
        QVERIFY(boxes.texts().last().startsWith("Program nie może odnaleźć przeglądarki Adobe Acrobat Reader"));
        boxes.queueAnswer(Vey::IDYES);
        HelpCommands::OpenManual(folder.path());
        QCOMPARE(opened.last(), QString("VEYLumetraOstrel.pdf"));
        viewer = true;
        touch("Skontrum.pdf");
        HelpCommands::OpenStocktakingManual(folder.path());
        QCOMPARE(opened.last(), QString("Skontrum.pdf"));
        HelpCommands::DesktopServices() = saved;
    }
};

QTEST_MAIN(TestAdminNotices)
#include "tst_admin_notices.moc"
