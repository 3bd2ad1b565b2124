// A librarian's first day in the running program, against a real database, every window opened the way
// the main window opens it: a description's views close their own sub-window, no window of the menus
// shows a picture without a picture of its own, the manuals open, the free-text search says what it
// found, the link toolbar's window says when the page cannot be loaded, the loan card's undo, and the
// first start's log.
#include "app/frame/CMainFrame.h"
#include "app/frame/CPdfViewWnd.h"
#include "app/frame/HelpCommands.h"
#include "app/frame/MainCommandMap.h"
#include "app/settings/CParametrySheet.h"
#include "app/notices/CSurveyInvitation.h"
#include "app/notices/CSurveyInvitationDlg.h"
#include "app/notices/CVeyNetBannerDlg.h"
#include "app/startup/CStageTwo.h"
#include "app/startup/CVEY2000App.h"
#include "authority/CHeadingTextDlg.h"
#include "browse/CFreeTextSearchDlg.h"
#include "browse/CSzukSwobForm.h"
#include "circulation/CCzyt.h"
#include "circulation/CKarWyp.h"
#include "circulation/CLstCzyt.h"
#include "circulation/CUDS.h"
#include "circulation/CUDSWindows.h"
#include "circulation/DeskKeys.h"
#include "collection/CRangeChoiceDlg.h"
#include "collection/CRangeConfirmDlg.h"
#include "collection/CStocktakingStartDlg.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/VeySecret.h"
#include "editor/CCopiesSubDlg.h"
#include "editor/CDescriptionEditorDlg.h"
#include "editor/CZasobAddKsiegDlg.h"
#include "editor/CDescriptionViews.h"
#include "editor/CDocTypeChoiceDlg.h"
#include "editor/CTitleSubDlg.h"
#include "import/CFtpAccountDlg.h"
#include "import/CFtpModeDlg.h"
#include "import/CInternetImportDlg.h"
#include "tests/import/FtpTestServer.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/Mnemonics.h"
#include "tests/support/ProgramFont.h"
#include "tests/support/TestDb.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/LockWait.h"
#include "tests/support/TestMessageBoxes.h"
#include "ui/CSplashWnd.h"
#include "ui/CVEYPrintPrev.h"
#include "ui/ProgramUi.h"
#include "ui/CVEYComboBox.h"
#include "ui/CVEYEdit.h"
#include "ui/CVEYGrid.h"
#include "ui/CVEYGridSearchEdit.h"
#include "ui/CVEYGridColumn.h"
#include "ui/VeyMessageBoxUi.h"
#include "ui/VeyResources.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QRandomGenerator>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QSet>
#include <QRegularExpression>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTableWidget>
#include <QTcpServer>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>
#include <thread>

namespace {

// The picture the program shows for a number without a picture of its own.
QImage PlaceholderImage()
{
    return VeyResources::Icon(-1).pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// With VEY_FIRST_DAY_SHOTS naming a folder, every rendered window is saved there to be looked at.
void Keep(const QImage& shot, const QString& what)
{
    const QString folder = qEnvironmentVariable("VEY_FIRST_DAY_SHOTS");
    if (folder.isEmpty())
        return;
    QString name = what;
    name.replace(QRegularExpression("[^A-Za-z0-9]+"), "_");
    shot.save(QDir(folder).filePath(name + ".png"));
}

// How often a picture stands in a rendered window: its opaque pixels found in place.
int CountPicture(const QImage& shotIn, const QImage& pattern)
{
    const QImage shot = shotIn.convertToFormat(QImage::Format_ARGB32);
    struct Px {
        int x, y;
        QRgb rgb;
    };
    QList<Px> opaque;
    for (int y = 0; y < pattern.height(); ++y)
        for (int x = 0; x < pattern.width(); ++x)
            if (qAlpha(pattern.pixel(x, y)) == 255)
                opaque.append({x, y, pattern.pixel(x, y) & 0xFFFFFF});
    if (opaque.isEmpty())
        return 0;
    const Px first = opaque.first();
    int found = 0;
    for (int y = 0; y + pattern.height() <= shot.height(); ++y)
        for (int x = 0; x + pattern.width() <= shot.width(); ++x) {
            if ((shot.pixel(x + first.x, y + first.y) & 0xFFFFFF) != first.rgb)
                continue;
            bool all = true;
            for (const Px& p : opaque)
                if ((shot.pixel(x + p.x, y + p.y) & 0xFFFFFF) != p.rgb) {
                    all = false;
                    break;
                }
            found += all;
        }
    return found;
}

int CountPlaceholders(const QImage& shot)
{
    static const QImage pattern = PlaceholderImage();
    return CountPicture(shot, pattern);
}

QImage IconImage(const QIcon& icon)
{
    return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The pictures of the given numbers that a rendered window does not show.
QStringList PicturesNotDrawn(const QImage& shot, const QList<int>& pictures)
{
    QStringList missing;
    for (int id : pictures)
        if (CountPicture(shot, IconImage(VeyResources::Icon(id))) == 0)
            missing << QString::number(id);
    return missing;
}

// Grabs and closes every modal window that stays open for a moment, noting the placeholders it shows;
// windows whose closing asks a question are answered through the message-box seam.
class ModalWatcher : public QObject {
public:
    QStringList seen;       // the titles of the windows rendered
    QStringList offending;  // "title: n" for each window showing the placeholder
    std::function<void(QWidget*)> onModal; // instead of the closing, when set

    ModalWatcher()
    {
        m_timer.setInterval(100);
        connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
        m_timer.start();
    }

private:
    void Tick()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            m_candidate = nullptr;
            return;
        }
        if (w != m_candidate) {
            m_candidate = w;
            return;
        }
        m_candidate = nullptr;
        if (onModal) {
            onModal(w);
            return;
        }
        const QImage shot = w->grab().toImage();
        Keep(shot, w->windowTitle());
        const int n = CountPlaceholders(shot);
        seen << w->windowTitle();
        if (n > 0)
            offending << QStringLiteral("%1: %2").arg(w->windowTitle(), QString::number(n));
        if (auto* dlg = qobject_cast<QDialog*>(w))
            dlg->reject();
        else
            w->close();
    }

    QTimer m_timer;
    QPointer<QWidget> m_candidate;
};

} // namespace

class TestFirstDay : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<TestDb::Fresh> m_main, m_bank;
    std::unique_ptr<CVEY2000App> m_app;
    QPointer<CMainFrame> m_frame;
    int m_book = 0, m_periodical = 0, m_bankDescription = 0, m_reader = 0, m_inventoryBook = 0;

    QMdiArea* Mdi() const { return m_frame->MdiArea(); }

    // The windows of the menus that open inside the main window, and the dialogs the lending desk opens.
    static QList<int> WindowCommands()
    {
        return {CMD_READERS_LIST,      CMD_CATALOGUE,            CMD_STATEMENTS,   CMD_DESCRIPTIONS,
                CMD_PERSONAL_HEADINGS, CMD_SUBJECT_HEADINGS,     CMD_SERIES,       CMD_PUBLISHERS,
                CMD_PLACES,            CMD_RESPONSIBILITY,       CMD_INVENTORY_BOOKS, CMD_ACCESSIONS,
                CMD_WITHDRAWALS,       CMD_BARCODES,             CMD_BANK_CATALOGUE, CMD_BANK_STATEMENTS,
                CMD_BOOK_CARDS_NUMBER, CMD_BOOK_CARDS_CATALOGUE, CMD_RESERVATIONS, CMD_OVERDUE_REPORT,
                CMD_LOANS_REPORT,      CMD_STATISTICS,           CMD_READING_ROOM, CMD_NEW_DESCRIPTION};
    }

    // The main window rendered: what it shows wrong, "what: n" for n placeholders and "what: no picture
    // 213" for each picture that must be drawn and is not.
    QStringList LookAtTheFrame(const QString& what, const QList<int>& mustDraw = {})
    {
        QTest::qWait(150);
        const QImage shot = m_frame->grab().toImage();
        Keep(shot, what);
        QStringList wrong;
        if (const int n = CountPlaceholders(shot); n > 0)
            wrong << QStringLiteral("%1: %2").arg(what, QString::number(n));
        for (const QString& id : PicturesNotDrawn(shot, mustDraw))
            wrong << QStringLiteral("%1: no picture %2").arg(what, id);
        return wrong;
    }

    // What a window shows badly as it stands (LayoutCheck), and the letters Alt reaches in it that two of
    // its controls share, or that one of its controls shares with the menu bar (given for a sub-window of
    // the main window, where both answer; also the controls it hides for now, shown in its other states).
    static QStringList Faults(QWidget* w, const QString& what, const QHash<QChar, QString>& menuBar = {})
    {
        return LayoutCheck::Faults(w, what) + Mnemonics::Clashes(what + ": letters", Mnemonics::WindowTexts(w)) +
               Mnemonics::MenuBarClashes(what + ": letters", Mnemonics::WindowTexts(w, true), menuBar);
    }

    // Tab from where the keyboard is in a sub-window of the main window (a control, or the sub-window's
    // own frame where no control took it), once round: every stop a control of the window, never the
    // frame (nothing there takes typing) nor a control of another window.
    static QStringList TabFaults(QMdiSubWindow* sub, const QString& what)
    {
        QWidget* start = QApplication::focusWidget();
        if (!start || (start != sub && !sub->isAncestorOf(start)))
            return {what + QStringLiteral(": the keyboard is not in the window")};
        QWidget* first = nullptr;
        for (int i = 0; i < 60; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            if (!now || !sub->widget()->isAncestorOf(now))
                return {what + QStringLiteral(": Tab goes to ") +
                        (now ? QString::fromLatin1(now->metaObject()->className()) : QStringLiteral("nothing"))};
            if (now == start || now == first)
                break;
            if (!first)
                first = now;
        }
        return {};
    }

    // The window's faults on each page of its tabs but the one it opened on, each page as the librarian
    // turns to it; the window is left on the page it opened on.
    static QStringList FaultsOfOtherPages(QWidget* w, const QString& what, const QHash<QChar, QString>& menuBar = {})
    {
        QStringList faults;
        for (QTabBar* bar : w->findChildren<QTabBar*>()) {
            if (!bar->isVisibleTo(w))
                continue;
            const int opened = bar->currentIndex();
            for (int i = 0; i < bar->count(); ++i) {
                if (i == opened || !bar->isTabEnabled(i) || !bar->isTabVisible(i))
                    continue;
                // A click on the tab, as the librarian turns to it (a tab scrolled out of sight is chosen).
                if (bar->rect().contains(bar->tabRect(i)))
                    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(i).center());
                else
                    bar->setCurrentIndex(i);
                QTest::qWait(20);
                faults << Faults(w, what + " › " + bar->tabText(i), menuBar);
            }
            if (bar->rect().contains(bar->tabRect(opened)))
                QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(opened).center());
            else
                bar->setCurrentIndex(opened);
        }
        return faults;
    }

    // Clicks the sub-window's print button and answers what it asks: the report's scope ("OK" takes every
    // pupil, "Anuluj" prints nothing), then the page's set-up, taken as it stands. With a preview, closes
    // it with its "Zamknij". Bounded: a question that will not go is cancelled, and the checks fail.
    // A click on the widget: on a desktop a click of the X server's own pointer, as a user gives it, so
    // that the window manager sees the user at work (it gives new windows the keyboard after that);
    // offscreen one Qt delivers itself.
    static void UserClick(QWidget* w)
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            QTest::mouseClick(w, Qt::LeftButton);
            return;
        }
        const QPoint at = w->mapToGlobal(w->rect().center());
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                                      QString::number(at.x()), QString::number(at.y()),
                                                      QStringLiteral("click"), QStringLiteral("1")});
    }

    // A key as the user presses it: on a desktop through the X server (xdotool, to the window that has the
    // keyboard there), offscreen to the widget that has Qt's focus (or the given one).
    static void UserKey(QWidget* w, Qt::Key key, const char* xName)
    {
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(xName)});
            return;
        }
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : w, key);
    }
    // Text typed as the user types it, likewise.
    static void UserType(const QString& text)
    {
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
            return;
        }
        // Each key to the widget that has the keyboard when it comes, as the platform delivers it.
        for (QChar c : text)
            if (QWidget* focus = QApplication::focusWidget())
                QTest::keyClick(focus, c.toLatin1());
    }

    void ClickItsButton(QMdiSubWindow* sub, const QString& button, bool preview, TestMessageBoxes& boxes,
                        const std::function<void()>& whilePreviewed = {})
    {
        QAbstractButton* print = nullptr;
        for (QAbstractButton* b : sub->findChildren<QAbstractButton*>())
            if (b->text() == button && b->isVisible())
                print = b;
        QVERIFY(print);
        QTimer questions;
        questions.setInterval(50);
        int ticks = 0;
        connect(&questions, &QTimer::timeout, this, [&ticks, preview] {
            auto* asked = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!asked)
                return;
            if (asked->inherits("QPageSetupDialog")) {
                asked->accept();
                return;
            }
            if (!asked->inherits("CReaderReportScopeDlg"))
                return;
            if (++ticks > 40) {
                asked->reject();
                return;
            }
            for (QComboBox* kinds : asked->findChildren<QComboBox*>())
                if (const int all = kinds->findText("Wszyscy uczniowie"); all >= 0 && kinds->currentIndex() != all) {
                    kinds->setCurrentIndex(all);
                    Q_EMIT kinds->activated(all);
                }
            for (QPushButton* b : asked->findChildren<QPushButton*>())
                if (b->text() == (preview ? "OK" : "Anuluj"))
                    QTest::mouseClick(b, Qt::LeftButton);
        });
        questions.start();
        UserClick(print);
        if (preview) {
            CVEYPrintPrev* shown = nullptr;
            QTRY_VERIFY2((shown = qobject_cast<CVEYPrintPrev*>(VeyApp().m_mainWindow)) != nullptr,
                         qPrintable(boxes.texts().join(" | ")));
            QPointer<CVEYPrintPrev> prev = shown;
            QWidget* close = nullptr;
            for (QToolBar* bar : prev->findChildren<QToolBar*>())
                for (QAction* a : bar->actions())
                    if (a->text() == "&Zamknij")
                        close = bar->widgetForAction(a);
            QVERIFY(close);
            QVERIFY(QTest::qWaitForWindowExposed(prev));
            if (whilePreviewed)
                whilePreviewed();
            UserClick(close);
            QTRY_VERIFY(!prev);
        }
    }

    void CloseAllWindows()
    {
        QList<QPointer<QMdiSubWindow>> open;
        for (QMdiSubWindow* w : Mdi()->subWindowList()) {
            open << w;
            w->close();
        }
        QTRY_COMPARE(Mdi()->subWindowList().size(), 0);
        // Gone for good, so that their documents count as closed.
        QTRY_VERIFY(std::all_of(open.cbegin(), open.cend(), [](const auto& w) { return w.isNull(); }));
    }

    // The main window with the keyboard and the window of the command alone in it, current.
    void OpenAlone(int command, const QString& window, QPointer<QMdiSubWindow>& sub)
    {
        CloseAllWindows();
        m_frame->activateWindow();
        QTRY_VERIFY(m_frame->isActiveWindow());
        m_frame->OnCommand(command);
        QTRY_VERIFY(Mdi()->activeSubWindow());
        sub = Mdi()->activeSubWindow();
        QCOMPARE(sub->windowTitle(), window);
    }

    QMdiSubWindow* OpenDescription(int id, int type, int bank)
    {
        if (!m_app->m_descriptionOpener.Open(id, type, bank))
            return nullptr;
        return Mdi()->activeSubWindow();
    }

    // The readers list opened by F2, and its loan card of the only reader, handled by check.
    void WithLoanCard(const std::function<void(CKarWyp*)>& check)
    {
        m_frame->OnCommand(CMD_READERS_LIST);
        QPointer<QMdiSubWindow> list = GetUDS()->Windows().m_readersList;
        QVERIFY(list);
        auto* readers = qobject_cast<CLstCzyt*>(list->widget());
        QVERIFY(readers);
        bool ran = false;
        QTimer::singleShot(200, [&] {
            auto* card = qobject_cast<CKarWyp*>(QApplication::activeModalWidget());
            if (card) {
                QTest::qWait(100);
                check(card);
                ran = true;
            }
            if (card)
                static_cast<QDialog*>(card)->reject();
        });
        readers->OnLoanCard();
        QVERIFY(ran);
        CloseAllWindows();
    }

private slots:
    void initTestCase()
    {
        const QString odbc = m_dir.path() + "/odbc", config = m_dir.path() + "/config";
        QDir().mkpath(config);
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        qputenv("XDG_DATA_HOME", (m_dir.path() + "/data").toUtf8());
        // The program's own folder of the build: its login library and the manuals made with it.
        qputenv("VEY_PROGRAM_DIR", VEY_BIN_DIR);
        m_main = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main, "firstday_main");
        m_bank = std::make_unique<TestDb::Fresh>(TestDb::Kind::Bank, "firstday_bank");
        QVERIFY(m_main->ok() && m_bank->ok());
        QVERIFY(TestDb::WriteOdbcIni(odbc, {{"VEY2000", m_main->name()}, {"VEY2000_BANK", m_bank->name()}}));
        qputenv("ODBCSYSINI", odbc.toUtf8());
        {
            QSettings s(config + "/VEYLumetra.ini", QSettings::IniFormat);
            s.setValue("MSSQL/SQLServerLocalization", "local");
            s.setValue("MSSQL/PasswordWarnings", 3);
            s.setValue("MSSQL/UserName", qEnvironmentVariable("PGUSER"));
            s.setValue("MSSQL/Passwd", VeySecret::Protect(qEnvironmentVariable("PGPASSWORD")));
        }
        VeyApp().SetProfilePath(config + "/VEYLumetra.ini");

        // A book with two copies, one of them withdrawn; a periodical with a bound volume and an issue; a
        // reader with a loan in time and one overdue; headings in every state.
        // The copies stand in the main book, the one the inventory-book window opens on.
        m_inventoryBook = m_main->scalar("SELECT KSINW_ID FROM KSIEGA_INW WHERE KSINW_NAZWA = 'Główna'").toInt();
        QVERIFY(m_inventoryBook > 0);
        m_book = m_main->scalar("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_DANE) VALUES (11, 'Pan Tadeusz', "
                                "'Mickiewicz, Adam', E'100  aMickiewicz, Adam\\r\\n245  aPan Tadeusz\\r\\n') RETURNING OPIS_ID").toInt();
        const QString copies = QStringLiteral("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI) VALUES "
                                              "(0, %1, %2, %3) RETURNING ZAS_ID");
        QList<int> copy;
        for (int nri = 1; nri <= 4; ++nri)
            copy << m_main->scalar(copies.arg(QString::number(m_book), QString::number(m_inventoryBook), QString::number(nri)))
                        .toInt();
        const int withdrawal = m_main->scalar("INSERT INTO UBYTEK (UB_DATA) VALUES ('2026-01-01') RETURNING UB_ID").toInt();
        QVERIFY(m_main->exec(QStringLiteral("UPDATE ZASOB SET ZKS_UB_ID = %1, ZAS_STATUS = 1 WHERE ZAS_ID = %2")
                                 .arg(QString::number(withdrawal), QString::number(copy[3]))));
        m_periodical = m_main->scalar("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_DANE) VALUES (71, 'Płomyczek', "
                                      "E'245  aPłomyczek\\r\\n') RETURNING OPIS_ID").toInt();
        QVERIFY(m_main->exec(QStringLiteral("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZCZ_ROK, ZCZ_NUM_ZESZ, ZCZ_SZEREG, "
                                            "ZCZ_ILOSC_RAZEM) VALUES (1, %1, 2026, '1', 1, 1)")
                                 .arg(m_periodical)));
        QVERIFY(m_main->exec(QStringLiteral("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZCZ_ISROCZNIK, "
                                            "ZKS_DATA_WPS, ZKS_OZN_TOMU) VALUES (0, %1, %2, 10, 1, '2025', 'R. 2025')")
                                 .arg(QString::number(m_periodical), QString::number(m_inventoryBook))));
        m_reader = m_main->scalar("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK) VALUES ('Nowak', 'Ewa', 'Nowak Ewa', "
                                  "'3a', '') RETURNING ID").toInt();
        const QString today = QDate::currentDate().toString("yyyy-MM-dd");
        QVERIFY(m_main->exec(QStringLiteral("INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (%1, %2, '%3', '%4'), "
                                            "(%1, %5, '2020-01-02', '2020-01-20')")
                                 .arg(QString::number(m_reader), QString::number(copy[0]), today,
                                      QDate::currentDate().addDays(14).toString("yyyy-MM-dd"), QString::number(copy[1]))));
        m_bankDescription = m_bank->scalar("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_DANE) VALUES (11, 'Lalka', 'Prus, "
                                           "Bolesław', E'245  aLalka\\r\\n') RETURNING OPIS_ID").toInt();
        QVERIFY(m_book > 0 && m_periodical > 0 && m_reader > 0 && m_bankDescription > 0);

        TestMessageBoxes boxes;
        // What the program's main sets up before its application starts.
        ProgramUi::Prepare();
        m_app = std::make_unique<CVEY2000App>();
        m_app->m_arguments = QStringList{"VEYLumetra"};
        QVERIFY2(m_app->InitApplication(), qPrintable(m_app->m_lastPhase + " | " + boxes.texts().join(" | ")));
        CStageTwo::Make(*m_app).m_clock = [] { return QDateTime(QDate(2024, 3, 9), QTime(10, 0)); };
        // The first start asks the survey's question over the main window, the start's picture gone.
        bool splashBefore = false, surveyShown = false, splashOver = true;
        CStageTwo::Make(*m_app).m_surveyInvitation = [&](QWidget* parent) {
            splashBefore = CSplashWnd::Instance() && CSplashWnd::Instance()->isVisible();
            QTimer::singleShot(100, [&] {
                if (auto* survey = qobject_cast<CSurveyInvitationDlg*>(QApplication::activeModalWidget())) {
                    surveyShown = true;
                    splashOver = CSplashWnd::Instance() && CSplashWnd::Instance()->isVisible();
                    survey->reject();
                }
            });
            RunSurveyInvitation(parent);
        };
        QVERIFY(m_app->InitInstance());
        CStageTwo::Make(*m_app).m_surveyInvitation = [](QWidget*) {};
        QVERIFY(splashBefore && surveyShown);
        QVERIFY(!splashOver);
        m_frame = qobject_cast<CMainFrame*>(m_app->m_mainWindow);
        QVERIFY(m_frame);
        QTRY_VERIFY(!CSplashWnd::Instance());
    }

    void cleanupTestCase()
    {
        if (m_app) {
            TestMessageBoxes boxes;
            m_app->ExitInstance();
        }
        m_app.reset();
        VeyApp().m_mainConnection.Close();
        VeyApp().m_bankConnection.Close();
        m_main.reset();
        m_bank.reset();
    }

    // The first start made the working folders and says so; nothing "already exists" that it made itself.
    void firstStartLog()
    {
        QFile log(m_dir.path() + "/data/Korfin/VEY Lumetra/LOG/vey.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QVERIFY2(!text.contains("już istnieje!"), qPrintable(text));
        QVERIFY(text.contains("Katalog archiwizacji tymczasowej"));
    }


    // The layout check tells a window laid out whole from one with a text cut short, controls over each
    // other, a control past the window's edge and an empty strip along its bottom.
    void layoutCheckSeesEachFault()
    {
        QDialog whole;
        auto* layout = new QVBoxLayout(&whole);
        layout->addWidget(new QLabel(QStringLiteral("Nr inwentarzowy lub kod kreskowy"), &whole));
        layout->addWidget(new QPushButton(QStringLiteral("&Zamknij"), &whole));
        auto* path = new QLineEdit(QStringLiteral("Wpisz ścieżkę i nazwę pliku"), &whole);
        path->setMinimumWidth(path->fontMetrics().horizontalAdvance(path->text()) + 16);
        layout->addWidget(path);
        whole.setWindowTitle(QStringLiteral("Wydruk"));
        whole.show();
        QCOMPARE(LayoutCheck::Faults(&whole, "whole"), QStringList());

        QWidget faulty;
        faulty.resize(300, 200);
        (new QLabel(QStringLiteral("Nr inwentarzowy lub kod kreskowy"), &faulty))->setGeometry(8, 8, 40, 20);
        (new QPushButton(QStringLiteral("Info"), &faulty))->setGeometry(8, 40, 80, 24);
        (new QPushButton(QStringLiteral("Zamknij"), &faulty))->setGeometry(50, 40, 80, 24);
        (new QLineEdit(&faulty))->setGeometry(250, 70, 100, 24);
        auto* tabs = new QTabBar(&faulty);
        tabs->setElideMode(Qt::ElideRight);
        tabs->setUsesScrollButtons(false);
        tabs->addTab(QStringLiteral("Organizacja roku szkolnego"));
        tabs->addTab(QStringLiteral("Archiwizacja"));
        tabs->setGeometry(150, 8, 100, 28);
        (new QLineEdit(QStringLiteral("Wpisz ścieżkę i nazwę pliku"), &faulty))->setGeometry(8, 70, 60, 24);
        faulty.setWindowTitle(QStringLiteral("Import danych bibliograficznych z pliku w formacie ISO 2709"));
        faulty.show();
        const QString found = LayoutCheck::Faults(&faulty, "faulty").join("\n");
        for (const QString& fault : {QStringLiteral("\"Nr inwentarzowy lub kod kreskowy\" cut"), QStringLiteral("lie over each other"),
                                     QStringLiteral("reaches past the window"), QStringLiteral("empty strip of 106 pixels"),
                                     QStringLiteral("\"Organizacja roku szkolnego\" cut"),
                                     QStringLiteral("\"Wpisz ścieżkę i nazwę pliku\" cut"),
                                     QStringLiteral("title \"Import danych bibliograficznych z pliku w formacie ISO 2709\" cut")})
            QVERIFY2(found.contains(fault), qPrintable(fault + " not in:\n" + found));
    }

    // The windows a new user opens, as the main window opens them, laid out whole at each of the
    // program's font sizes ("Ustawienia" › "Ekran": mała, średnia, duża): no text cut short, no control
    // over another or reaching past its window, no empty strip along a window's bottom; and no letter
    // that Alt reaches given twice in a window, or in a sub-window of the main window alike with the menu
    // bar's. The description editor with a heading, the free-text search with what it found, the About
    // box and the report dialogs too.
    void windowsLaidOut_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("programSize");
        // A desktop whose font is larger than the program's own: windows sized in it before they take the
        // program's font.
        QTest::newRow("larger desktop font, program's font średnia") << 14 << 10;
        // One whose font is smaller: what is sized in it is too small for the program's font.
        QTest::newRow("smaller desktop font, program's font mała") << 6 << 8;
        // The program's largest font, bold, over the usual desktop font.
        QTest::newRow("usual desktop font, program's font duża") << 9 << 12;
    }

    void windowsLaidOut()
    {
        QFETCH(int, points);
        QFETCH(int, programSize);
        TestMessageBoxes boxes;
        const QFont desktop = QApplication::font();
        QFont other = desktop;
        other.setPointSize(points);
        QApplication::setFont(other);
        CProgramSettings* settings = VeyApp().m_settings;
        QVERIFY(settings);
        const int usualSize = settings->m_nFontSize;
        settings->m_nFontSize = programSize;
        settings->CreateAppFont();
        const auto restore = qScopeGuard([&] {
            QApplication::setFont(desktop);
            settings->m_nFontSize = usualSize;
            settings->CreateAppFont();
        });
        const QHash<QChar, QString> menuBar = Mnemonics::MenuBarLetters(m_frame->menuBar());
        QStringList faults;
        const QString heading = QStringLiteral("Żeromski, Stefan");
        bool editorSeen = false, searched = false;
        ModalWatcher modals;
        QStringList checked;
        QList<QPointer<QWidget>> ranged;
        modals.onModal = [&](QWidget* w) {
            faults << Faults(w, w->windowTitle());
            Keep(w->grab().toImage(), "laid out " + w->windowTitle());
            checked << w->metaObject()->className();
            if (auto* search = qobject_cast<CFreeTextSearchDlg*>(w); search && !searched) {
                searched = true;
                search->TermEdit(0)->setText("Tadeusz");
                search->OnSearch();
                return;
            }
            if (auto* text = qobject_cast<CHeadingTextDlg*>(w)) {
                text->m_edit->setText(heading);
                text->accept();
                return;
            }
            if (auto* editor = qobject_cast<CDescriptionEditorDlg*>(w); editor && !editorSeen) {
                editorSeen = true;
                editor->OnShowPageRequest(editor->IndexOf(editor->m_titlePage));
                QTimer::singleShot(0, editor, [&, editor] {
                    for (QPushButton* b : editor->m_titlePage->findChildren<QPushButton*>())
                        if (b->text() == "Nowe")
                            b->click(); // the heading's own dialog, answered above
                    QTest::qWait(50);
                    faults << Faults(editor, editor->windowTitle() + " with a heading");
                    bool listed = false;
                    for (auto* list : editor->m_titlePage->findChildren<QTableWidget*>())
                        listed |= !list->findItems(heading, Qt::MatchExactly).isEmpty();
                    if (!listed)
                        faults << "the heading is not listed in the editor";
                    static_cast<QDialog*>(editor)->done(QDialog::Rejected);
                });
                return;
            }
            faults << FaultsOfOtherPages(w, w->windowTitle());
            // The range of a collection report chosen and confirmed as the librarian does: on to the report.
            // Once: the choice comes back when the report closes, and is then closed.
            // The description count's parameters, likewise on to the counts ("Liczba egzemplarzy").
            if (((qobject_cast<CRangeChoiceDlg*>(w) || w->inherits("CStatParamsDlg")) && !ranged.contains(w)) ||
                qobject_cast<CRangeConfirmDlg*>(w)) {
                ranged << w;
                for (QPushButton* b : w->findChildren<QPushButton*>())
                    if (b->text() == "&OK" || b->text() == "&Tak" || b->text() == "OK") {
                        // Clicked once this check is over: the next window opens in the click's own loop.
                        QTimer::singleShot(0, b, &QPushButton::click);
                        return;
                    }
            }
            if (auto* choice = qobject_cast<CDocTypeChoiceDlg*>(w)) {
                choice->accept(); // on to the editor
                return;
            }
            if (auto* dlg = qobject_cast<QDialog*>(w))
                dlg->reject();
            else
                w->close();
        };
        QList<int> commands = WindowCommands();
        commands << CMD_FREE_SEARCH << CMD_APP_ABOUT << CMD_ACQUISITIONS_PRINT << CMD_VALUE_COLLECTION << CMD_VALUE_LOSSES
                 << CMD_COLLECTION_STRUCTURE << CMD_DESCRIPTION_COUNT << CMD_STOCKTAKING_REPORTS << CMD_SETTINGS
                 << CMD_REPOSITORY << CMD_IMPORT << CMD_IMPORT_INTERNET << CMD_IMPORT_READERS << CMD_EXPORT
                 << CMD_BACKUP << CMD_RESTORE << CMD_PROMOTION << CMD_USER_PASSWORD << CMD_BANK_DELETE;
        for (int command : commands) {
            m_frame->OnCommand(command);
            QTest::qWait(100);
            // The main window with the keyboard again after a dialog of the command (here, without a window
            // manager, no window gets it back by itself).
            m_frame->activateWindow();
            QTRY_VERIFY(m_frame->isActiveWindow());
            if (QMdiSubWindow* sub = Mdi()->activeSubWindow()) {
                faults << Faults(sub->widget(), sub->windowTitle(), menuBar);
                faults << FaultsOfOtherPages(sub->widget(), sub->windowTitle(), menuBar);
                faults << TabFaults(sub, sub->windowTitle());
                Keep(sub->grab().toImage(), "laid out " + sub->windowTitle());
            }
            CloseAllWindows();
        }
        // A description's views (the card of a book and of a bank description): their letters.
        for (const auto& [id, bank] : {std::pair{m_book, 0}, std::pair{m_bankDescription, 1}}) {
            if (QMdiSubWindow* sub = OpenDescription(id, 11, bank))
                faults << Mnemonics::Clashes(sub->windowTitle() + ": letters", Mnemonics::WindowTexts(sub->widget())) +
                              Mnemonics::MenuBarClashes(sub->windowTitle() + ": letters",
                                                        Mnemonics::WindowTexts(sub->widget(), true), menuBar);
            else
                faults << QStringLiteral("the view of description %1 did not open").arg(id);
            CloseAllWindows();
        }
        // The lending desk's dialogs: a new reader, the loan card; and the FTP account of the import.
        m_frame->OnCommand(CMD_READERS_LIST);
        auto* readers = qobject_cast<CLstCzyt*>(GetUDS()->Windows().m_readersList->widget());
        QVERIFY(readers);
        readers->OnNewReader();
        readers->OnLoanCard();
        CloseAllWindows();
        // A copy's withdrawal from the inventory book ("Ubytkuj"), of the first copy that is not lent.
        m_frame->OnCommand(CMD_INVENTORY_BOOKS);
        QTest::qWait(100);
        if (QMdiSubWindow* books = Mdi()->activeSubWindow()) {
            auto* list = books->widget()->findChild<CVEYGrid*>();
            QPushButton* withdraw = nullptr;
            for (QPushButton* b : books->widget()->findChildren<QPushButton*>())
                if (b->text().remove('&') == "Ubytkuj")
                    withdraw = b;
            QVERIFY(list && withdraw);
            for (int row = 0; row < list->GetRowCount() && !checked.contains("CWithdrawCopyDlg"); ++row) {
                list->SetCurRow(row);
                withdraw->click();
            }
        }
        CloseAllWindows();
        RunFtpAccountDialog(m_frame);
        QVERIFY(editorSeen && searched);
        for (const char* dialog : {"CAboutDlg", "CDocTypeChoiceDlg", "CFreeTextSearchDlg", "CStatsDlg", "CReaderDlg", "CKarWyp",
                                   "CFtpAccountDlg", "CParametrySheet", "CImportDlg", "CCollectionStructureDlg", "CCopyCountDlg",
                                   "CBankDeleteDlg", "CWithdrawCopyDlg"})
            QVERIFY2(checked.contains(dialog), dialog);
        // Each fault on a line of its own: the test's message is cut after a few hundred characters.
        for (const QString& f : std::as_const(faults))
            qWarning().noquote() << f;
        QVERIFY2(faults.isEmpty(), qPrintable(faults.value(0)));
    }

    // "Zamknij" and Esc of a description's views close their own sub-window, never the program.
    void viewsCloseTheirOwnWindow_data()
    {
        QTest::addColumn<int>("view");   // 0 catalogue card, 1 bank card
        QTest::addColumn<QString>("how"); // the button's object name, or "esc" on the widget of that name
        QTest::addColumn<QString>("target");
        QTest::newRow("card, Zamknij") << 0 << "click" << "1337";
        QTest::newRow("card, Esc") << 0 << "esc" << "card";
        QTest::newRow("copies list, Esc") << 0 << "esc" << "copies";
        QTest::newRow("bank card, Zamknij") << 1 << "click" << "2";
    }
    void viewsCloseTheirOwnWindow()
    {
        QFETCH(int, view);
        QFETCH(QString, how);
        QFETCH(QString, target);
        TestMessageBoxes boxes;
        boxes.queueAnswer(Vey::IDNO);
        QPointer<QMdiSubWindow> sub = view == 0 ? OpenDescription(m_book, 11, 0) : OpenDescription(m_bankDescription, 11, 1);
        QVERIFY(sub);
        QTest::qWait(50);
        if (how == "click") {
            auto* button = sub->findChild<QPushButton*>(target);
            QVERIFY(button);
            button->click();
        } else {
            // Esc where the librarian's focus is: the card's text, or the list of copies.
            QWidget* part = target == "card" ? static_cast<QWidget*>(sub->findChild<COpisShowKartaForm*>())
                                             : static_cast<QWidget*>(sub->findChild<COpisShowZasobForm*>());
            QVERIFY(part);
            QWidget* focus = target == "card" ? static_cast<QWidget*>(part->findChild<QTextEdit*>())
                                              : static_cast<QWidget*>(part->findChild<CVEYGrid*>());
            QVERIFY(focus);
            focus->setFocus();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(focus, &press);
        }
        QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(" | ")));
        QTRY_VERIFY(!sub);
        QVERIFY(m_frame && m_frame->isVisible());
        CloseAllWindows();
    }

    // A window opened from the toolbar takes the keyboard: Esc, pressed at once, closes it.
    void toolbarWindowTakesTheKeyboard()
    {
        TestMessageBoxes boxes;
        CloseAllWindows();
        m_frame->activateWindow();
        QTRY_VERIFY(m_frame->isActiveWindow());
        QToolButton* readers = nullptr;
        for (QToolButton* b : m_frame->findChildren<QToolButton*>())
            if (b->text() == "Czytelnicy" && b->isVisible())
                readers = b;
        QVERIFY(readers);
        QTest::mouseClick(readers, Qt::LeftButton);
        QTRY_VERIFY(Mdi()->activeSubWindow());
        QPointer<QMdiSubWindow> sub = Mdi()->activeSubWindow();
        QCOMPARE(sub->windowTitle(), QString("Lista czytelników"));
        QWidget* focus = QApplication::focusWidget();
        QVERIFY2(focus && sub->isAncestorOf(focus), focus ? focus->metaObject()->className() : "no focus");
        QTest::keyClick(focus, Qt::Key_Escape);
        QTRY_VERIFY(!sub);
        CloseAllWindows();
    }

    // Every window of the menus, and the views and the loan card they lead to, rendered: none shows the
    // placeholder, and the states of one column never share a picture.
    void noPlaceholderInTheWindows()
    {
        TestMessageBoxes boxes;
        QStringList offending;
        auto look = [&](const QString& what) { offending << LookAtTheFrame(what); };
        const QList<int> commands = WindowCommands();
        // The windows that draw a state's picture for the fixture's rows: a copy on the shelf, a copy withdrawn.
        const QHash<int, QList<int>> drawn{{CMD_INVENTORY_BOOKS, {207, 213}}};
        {
            ModalWatcher modals;
            for (int command : commands) {
                m_frame->OnCommand(command);
                offending << LookAtTheFrame(QStringLiteral("command %1").arg(command), drawn.value(command));
                CloseAllWindows();
            }
            offending << modals.offending;
            for (const QString& title : {QStringLiteral("Statystyka"), QStringLiteral("Odwiedziny w czytelni")})
                if (!modals.seen.contains(title))
                    offending << title + ": not shown";
        }
        // The card views of a book and of a periodical, with their copies.
        for (const auto& [id, type] : {std::pair{m_book, 11}, std::pair{m_periodical, 71}}) {
            QMdiSubWindow* sub = OpenDescription(id, type, 0);
            QVERIFY(sub);
            look(sub->windowTitle());
            auto* picture = sub->findChild<QLabel*>("1494");
            if (!picture || picture->pixmap().isNull())
                offending << sub->windowTitle() + ": no picture of the document's kind";
            for (CVEYGrid* grid : sub->findChildren<CVEYGrid*>())
                for (const CVEYGridColumn& c : grid->m_columns)
                    if (c.m_icons.size() > 1 && IconImage(c.m_icons.at(0)) == IconImage(c.m_icons.at(1)))
                        offending << sub->windowTitle() + ": two states, one picture";
            CloseAllWindows();
        }
        // The loan card: a loan in time and an overdue one.
        WithLoanCard([&](CKarWyp* card) {
            const QImage shot = card->grab().toImage();
            Keep(shot, "loan card");
            const int n = CountPlaceholders(shot);
            if (n > 0)
                offending << QStringLiteral("loan card: %1").arg(n);
            const CVEYGridColumn& ret = card->findChild<CVEYGrid*>()->m_columns[4];
            if (ret.m_icons.size() != 2 || IconImage(ret.m_icons.at(0)) == IconImage(ret.m_icons.at(1)))
                offending << "loan card: the return date's two states, one picture";
        });
        QVERIFY2(offending.isEmpty(), qPrintable(offending.join("; ")));
    }

    // F1 and the stocktaking's "Pomoc" open the manuals built with the program; their text names the
    // tasks with the windows' own names and fields, and no window or field the program lacks.
    void manuals_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("tasks");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("manual") << int(CMD_MANUAL) << "VEYLumetra.pdf"
                                << QStringList{"Katalogowanie książki z egzemplarzami", "Czytelnicy", "Wypożyczanie i zwroty",
                                               "Wyszukiwanie", "Archiwizacja i odtwarzanie danych", "Lista czytelników",
                                               "Wyszukiwanie swobodne", "Składowanie danych", "okno „Zasób księgozbioru”",
                                               "zakres numerów", "Zezwól na odtworzenie danych",
                                               // What the program's messages send the user to the manual for: the
                                               // promotion's conditions, the index rebuild.
                                               "Promocja uczniów na koniec roku szkolnego", "„Inne” › „Promocja”",
                                               "klasa 3b staje się klasą 4b", "Absolwenci", "klas zaczynających się od 9",
                                               "Organizacja roku szkolnego", "Promocji nie można cofnąć",
                                               "bezpośrednio przed promocją wykonaj składowanie danych",
                                               "Przebudowa indeksów bazy", "podwójne hasła",
                                               // ... and the server's connection: its port and where it is set.
                                               "Serwer bazy danych i stanowiska", "na porcie 5432", "postgresql.conf",
                                               "listen_addresses", "pg_hba.conf",
                                               // What the editor does on "Zapisz" (it closes after saving a new
                                               // description), where copies are added later, and Enter in the
                                               // catalogue's search field.
                                               "i zamyka okno", "„Dodaj” sam zapisze opis, a okno zostaje otwarte",
                                               "„Modyf. Opis”, strona „Egzemplarze”", "Enter w polu wyszukiwania"}
                                << QStringList{"okno „Egzemplarz”", "podając ich liczbę", "„Zamknij” kończy pracę z opisem"};
        QTest::newRow("stocktaking") << int(CMD_STOCKTAKING_HELP) << "Skontrum.pdf"
                                     << QStringList{"Rozpoczęcie skontrum", "Inwentaryzacja", "Zakończenie skontrum",
                                                    "Lista braków", "Data rozpoczęcia", "Rozpocznij"}
                                     << QStringList{"podaje się numer skontrum"};
    }
    void manuals()
    {
        QFETCH(int, command);
        QFETCH(QString, file);
        QFETCH(QStringList, tasks);
        QFETCH(QStringList, absent);
        // The real manual through the real path: the program shows it itself, on a machine with no
        // program of its own for PDF files.
        TestMessageBoxes boxes;
        const auto viewers = [] {
            QList<CPdfViewWnd*> out;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* v = qobject_cast<CPdfViewWnd*>(w); v && v->isVisible())
                    out << v;
            return out;
        };
        QCOMPARE(viewers().size(), 0);
        m_frame->OnCommand(command);
        QCOMPARE(boxes.texts(), QStringList());
        QTRY_COMPARE(viewers().size(), 1);
        CPdfViewWnd* viewer = viewers().first();
        QStringList opened{viewer->FilePath()};
        QCOMPARE(QFileInfo(opened[0]).fileName(), file);
        QVERIFY(QFileInfo(opened[0]).isFile());
        QVERIFY(viewer->PageCount() >= 1);
        QCOMPARE(viewer->windowTitle(), file + " - VEY Lumetra");
        // Asked again, the same window comes forward.
        m_frame->OnCommand(command);
        QCOMPARE(viewers().size(), 1);
        viewer->close();
        QTRY_COMPARE(viewers().size(), 0);
        QProcess pdftotext;
        pdftotext.start("pdftotext", {"-enc", "UTF-8", opened[0], "-"});
        QVERIFY(pdftotext.waitForFinished(20000));
        const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput()).simplified();
        for (const QString& task : tasks)
            QVERIFY2(text.contains(task), qPrintable(task));
        for (const QString& wrong : absent)
            QVERIFY2(!text.contains(wrong), qPrintable(wrong));
        // Each line of text on one page only: search and copy never meet a line twice where a page ends.
        const auto lines = [&](int page) {
            QProcess one;
            one.start("pdftotext", {"-enc", "UTF-8", "-f", QString::number(page), "-l", QString::number(page), opened[0], "-"});
            one.waitForFinished(20000);
            QStringList out;
            for (const QString& line : QString::fromUtf8(one.readAllStandardOutput()).split('\n'))
                if (const QString t = line.simplified(); t.size() > 8)
                    out << t;
            return out;
        };
        QStringList previous = lines(1);
        for (int page = 2; !previous.isEmpty(); ++page) {
            const QStringList next = lines(page);
            for (const QString& line : next)
                QVERIFY2(!previous.contains(line), qPrintable(QString("pages %1 and %2: %3").arg(QString::number(page - 1), QString::number(page), line)));
            previous = next;
        }
    }

    // The main window's title names the open window once, also when that window fills the main window.
    void frameTitleNamesTheWindowOnce()
    {
        TestMessageBoxes boxes;
        m_frame->OnCommand(CMD_INVENTORY_BOOKS);
        QMdiSubWindow* sub = Mdi()->activeSubWindow();
        QVERIFY(sub);
        QTest::qWait(50);
        const QString title = m_frame->windowTitle();
        CloseAllWindows();
        QVERIFY2(title.count(QStringLiteral("Księgi inwentarzowe")) == 1, qPrintable(title));
    }

    // A window of daily work after its printout's preview, all by mouse: the main window's title still
    // names the window, and Esc closes the window though the focus stayed on its "Drukuj" button. Also
    // Esc after a plain click on one of its buttons.
    void subWindowAfterItsPreview_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<bool>("preview");
        QTest::newRow("loans report, maximized, after the preview")
            << int(CMD_LOANS_REPORT) << "Raport wypożyczeń" << "D&rukuj" << true << true;
        QTest::newRow("loans report, after the preview")
            << int(CMD_LOANS_REPORT) << "Raport wypożyczeń" << "D&rukuj" << false << true;
        // "Drukuj" clicked and its question answered "Anuluj": no preview, the focus on the button.
        QTest::newRow("loans report, after a click on Drukuj")
            << int(CMD_LOANS_REPORT) << "Raport wypożyczeń" << "D&rukuj" << false << false;
        // The readers by class: the focus on the check box.
        QTest::newRow("readers, after a click on KL") << int(CMD_READERS_LIST) << "Lista czytelników" << "K&L" << false << false;
    }
    void subWindowAfterItsPreview()
    {
        QFETCH(int, command);
        QFETCH(QString, window);
        QFETCH(QString, button);
        QFETCH(bool, maximized);
        QFETCH(bool, preview);
        TestMessageBoxes boxes;
        QPointer<QMdiSubWindow> sub;
        OpenAlone(command, window, sub);
        if (QTest::currentTestFailed())
            return;
        if (maximized)
            sub->showMaximized();
        QTest::qWait(50);
        const QString title = m_frame->windowTitle();
        QCOMPARE(title.count(window), 1);
        ClickItsButton(sub, button, preview, boxes);
        if (QTest::currentTestFailed())
            return;
        if (!preview) {
            // A question gone, the window manager gives the main window back the keyboard (the
            // offscreen platform does not).
            QTRY_VERIFY(!QApplication::activeModalWidget());
            m_frame->activateWindow();
        }
        QTRY_VERIFY2(m_frame->isVisible() && m_frame->isActiveWindow(),
                      QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
        QTest::qWait(50);
        QCOMPARE(m_frame->windowTitle(), title);
        QVERIFY(sub);
        QWidget* focus = QApplication::focusWidget();
        QVERIFY2(focus && sub->isAncestorOf(focus), focus ? focus->metaObject()->className() : "no focus");
        QTest::keyClick(focus, Qt::Key_Escape);
        QTRY_VERIFY(!sub);
        CloseAllWindows();
    }

    // F6 › OK by the keyboard: the new description opens with the keyboard in its first field, "Tytuł",
    // so a title typed at once goes there; Tab then goes through the page's fields as they are shown, on
    // to "Zapisz", "Zamknij" and the page list, and back to "Tytuł".
    void newDescriptionTakesTheKeyboard()
    {
        TestMessageBoxes boxes;
        CloseAllWindows();
        m_frame->activateWindow();
        QTRY_VERIFY(m_frame->isActiveWindow());
        QString focusAtStart, title, page;
        QStringList order;
        QList<QWidget*> expected;
        bool seen = false;
        ModalWatcher modals;
        modals.onModal = [&](QWidget* w) {
            if (qobject_cast<CDocTypeChoiceDlg*>(w)) {
                UserKey(w, Qt::Key_Return, "Return"); // OK: a book of one volume
                return;
            }
            auto* editor = qobject_cast<CDescriptionEditorDlg*>(w);
            if (!editor || seen)
                return;
            seen = true;
            QTRY_VERIFY(editor->isActiveWindow());
            QWidget* focus = QApplication::focusWidget();
            focusAtStart = focus == editor->m_titlePage->m_title ? "Tytuł"
                           : focus                               ? focus->metaObject()->className()
                                                                 : "none";
            UserType("Pan Tadeusz");
            QTest::qWait(100);
            title = editor->m_titlePage->m_title->text();
            page = editor->PageEntry(editor->CurrentIndex()).caption;
            // The page's fields in the order Tab goes through them, once round.
            QWidget* first = QApplication::focusWidget();
            for (int i = 0; i < 60 && first; ++i) {
                UserKey(editor, Qt::Key_Tab, "Tab");
                QTest::qWait(QGuiApplication::platformName() == QLatin1String("xcb") ? 60 : 0);
                QWidget* now = QApplication::focusWidget();
                if (!now || now == first)
                    break;
                order << (now == editor->m_save ? "Zapisz" : now == editor->m_close ? "Zamknij" : now == editor->m_tree ? "lista" : "pole");
            }
            static_cast<QDialog*>(editor)->done(QDialog::Rejected);
        };
        UserKey(m_frame, Qt::Key_F6, "F6");
        QTRY_VERIFY_WITH_TIMEOUT(seen, 10000);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(focusAtStart, QString("Tytuł"));
        QCOMPARE(title, QString("Pan Tadeusz"));
        QCOMPARE(page, QString("Strefa tytułu i ozn. odp."));
        // The page's fields after "Tytuł", then the buttons and the list, then the page's fields before
        // "Tytuł" (the fields' own order: tst_editor_tree).
        const qsizetype save = order.indexOf("Zapisz");
        QVERIFY2(save > 0 && order.mid(save, 3) == QStringList({"Zapisz", "Zamknij", "lista"}), qPrintable(order.join(", ")));
        QCOMPARE(order.count("pole"), order.size() - 3);
        CloseAllWindows();
    }

    // A window of daily work put down (minimized) in the main window comes up again, as the current
    // window with the keyboard, when its command is given again (F2, F3, F7, a menu entry), also after
    // another window was opened meanwhile.
    void minimizedWindowComesBackOnItsCommand_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("keyName");
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("fills"); // the window was put down while it filled the main window
        QTest::addColumn<bool>("otherFills"); // the window opened meanwhile fills the main window
        // How the lending desk shows it: at its own size (0) or filling the main window (1); in a main window
        // that another window fills, it fills it too. (-1: the window's own business; a window put down
        // while filling the main window comes back at its own size, as its title bar's button brings it.)
        QTest::addColumn<int>("shown");
        const auto rows = [](const char* name, int command, int key, const char* keyName, const char* window, int shown) {
            for (const auto& [fills, otherFills] : {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}})
                QTest::addRow("%s%s%s", name, fills ? ", put down filling the main window" : "",
                              otherFills ? ", another one filling it" : "")
                    << command << key << QString::fromLatin1(keyName) << QString::fromUtf8(window) << fills << otherFills
                    << shown;
        };
        rows("readers list, F2", CMD_READERS_LIST, Qt::Key_F2, "F2", "Lista czytelników", 0);
        rows("catalogue, F3", CMD_CATALOGUE, Qt::Key_F3, "F3", "Katalog", -1);
        rows("inventory books, F7", CMD_INVENTORY_BOOKS, Qt::Key_F7, "F7", "Księgi inwentarzowe - egzemplarze", -1);
        rows("loans report, its menu entry", CMD_LOANS_REPORT, 0, "", "Raport wypożyczeń", 1);
    }
    void minimizedWindowComesBackOnItsCommand()
    {
        QFETCH(int, command);
        QFETCH(int, key);
        QFETCH(QString, keyName);
        QFETCH(QString, window);
        QFETCH(bool, fills);
        QFETCH(bool, otherFills);
        QFETCH(int, shown);
        TestMessageBoxes boxes;
        QPointer<QMdiSubWindow> sub;
        OpenAlone(command, window, sub);
        if (QTest::currentTestFailed())
            return;
        QTest::qWait(200); // a window that fills the main window does so once shown
        const QSize own = sub->isMaximized() ? QSize() : sub->size();
        if (fills)
            sub->showMaximized();
        sub->showMinimized();
        QTRY_VERIFY(sub->isMinimized());
        m_frame->OnCommand(CMD_SERIES);
        QTRY_VERIFY(Mdi()->activeSubWindow() && Mdi()->activeSubWindow() != sub);
        if (otherFills)
            Mdi()->activeSubWindow()->showMaximized();
        m_frame->activateWindow();
        QTRY_VERIFY(m_frame->isActiveWindow());
        if (key)
            UserKey(m_frame, Qt::Key(key), keyName.toLatin1().constData());
        else
            m_frame->OnCommand(command);
        QTRY_VERIFY(sub && !sub->isMinimized());
        if (shown >= 0)
            QCOMPARE(sub->isMaximized(), otherFills || shown == 1);
        QTRY_COMPARE(Mdi()->activeSubWindow(), sub.data());
        QVERIFY(sub->isVisible() && sub->widget()->isVisible());
        QTRY_VERIFY(m_frame->windowTitle().contains(window));
        QWidget* focus = QApplication::focusWidget();
        QVERIFY2(focus && sub->isAncestorOf(focus), focus ? focus->metaObject()->className() : "no focus");
        // It comes back whole: filling the main window or at the size it had before it filled the main window
        // or was put down, its texts and column headers drawn whole, none over another.
        QTest::qWait(200);
        QVERIFY2(sub->isMaximized() || sub->size().expandedTo(own) == sub->size(),
                 qPrintable(QStringLiteral("%1×%2 against its own %3×%4")
                                .arg(QString::number(sub->width()), QString::number(sub->height()),
                                     QString::number(own.width()), QString::number(own.height()))));
        const QStringList faults = LayoutCheck::Faults(sub->widget(), window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
        CloseAllWindows();
    }

    // The main window's title keeps the name of the sub-window still open after its print preview is
    // closed, whichever window the window manager then gives the keyboard (on a desktop it may give it
    // to none of the program's, and the MDI area then has no active sub-window).
    // A window of the lending desk opened while another one fills the main window fills it too and shows
    // its contents (it came as its title bar alone); the one that filled it goes back to a size that shows
    // its contents, also when it filled the main window from its first showing.
    void windowOpenedOverAFillingOne_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<QString>("firstWindow");
        QTest::addColumn<int>("second");
        QTest::addColumn<QString>("secondWindow");
        QTest::addRow("descriptions, then F2") << int(CMD_DESCRIPTIONS) << QStringLiteral("Opisy bibliograficzne")
                                               << int(CMD_READERS_LIST) << QStringLiteral("Lista czytelników");
        QTest::addRow("inventory books, then F2") << int(CMD_INVENTORY_BOOKS)
                                                  << QStringLiteral("Księgi inwentarzowe - egzemplarze")
                                                  << int(CMD_READERS_LIST) << QStringLiteral("Lista czytelników");
    }
    void windowOpenedOverAFillingOne()
    {
        QFETCH(int, first);
        QFETCH(QString, firstWindow);
        QFETCH(int, second);
        QFETCH(QString, secondWindow);
        TestMessageBoxes boxes;
        QPointer<QMdiSubWindow> filling;
        OpenAlone(first, firstWindow, filling);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(filling->isMaximized());
        m_frame->OnCommand(second);
        QTRY_VERIFY(Mdi()->activeSubWindow() && Mdi()->activeSubWindow()->windowTitle() == secondWindow);
        QPointer<QMdiSubWindow> opened = Mdi()->activeSubWindow();
        QTest::qWait(300);
        const QSize area = Mdi()->viewport()->size();
        QVERIFY(opened->isMaximized());
        QCOMPARE(opened->size(), area);
        QVERIFY(opened->widget()->isVisible());
        // A list's search field lies under the list, inside the window, as in a window put to fill by hand.
        for (CVEYGrid* grid : opened->widget()->findChildren<CVEYGrid*>()) {
            QWidget* box = grid->SearchBox();
            if (!box || !box->isVisible())
                continue;
            QVERIFY2(!box->geometry().intersects(grid->geometry()) && box->geometry().top() > grid->geometry().bottom(),
                     qPrintable(QStringLiteral("field %1, list %2").arg(QString::number(box->geometry().top()),
                                                                        QString::number(grid->geometry().bottom()))));
            QVERIFY(box->parentWidget()->rect().contains(box->geometry()));
        }
        QVERIFY(!filling->isMinimized());
        QVERIFY2(filling->width() >= area.width() / 2 && filling->height() >= area.height() / 2,
                 qPrintable(QStringLiteral("%1 x %2").arg(QString::number(filling->width()), QString::number(filling->height()))));
        CloseAllWindows();
    }

    // Only the window the librarian works in (the current sub-window, with the keyboard) answers Alt and a
    // letter. With several windows open at once, opened one after another or their keys typed ahead (the
    // next key pressed before the last window has taken its place), the window opened last is current
    // with the keyboard in it, also once the windows behind it have taken their sizes and the main window
    // has changed its own; and every letter of the windows behind it (one that neither it nor the menu bar
    // has) does nothing: no button of another window pressed, no window closed, no question asked.
    void lettersActOnlyInTheActiveWindow_data()
    {
        QTest::addColumn<bool>("typedAhead");
        QTest::newRow("one after another") << false;
        QTest::newRow("typed ahead") << true;
    }
    void lettersActOnlyInTheActiveWindow()
    {
        QFETCH(bool, typedAhead);
        TestMessageBoxes boxes;
        CloseAllWindows();
        m_frame->activateWindow();
        QTRY_VERIFY(m_frame->isActiveWindow());
        const QHash<QChar, QString> menuBar = Mnemonics::MenuBarLetters(m_frame->menuBar());
        // Who gets a letter's shortcut (a button pressed by Alt and its letter gets it).
        struct ShortcutSpy : QObject {
            QList<QPointer<QWidget>> reached;
            bool eventFilter(QObject* o, QEvent* e) override
            {
                if (e->type() == QEvent::Shortcut)
                    if (auto* w = qobject_cast<QWidget*>(o))
                        reached << w;
                return false;
            }
        } spy;
        qApp->installEventFilter(&spy);
        // Any window a letter opened over the main window is noted and closed.
        QStringList opened;
        QTimer modal;
        modal.setInterval(50);
        connect(&modal, &QTimer::timeout, this, [&opened] {
            if (auto* w = QApplication::activeModalWidget()) {
                opened << w->windowTitle();
                if (auto* dlg = qobject_cast<QDialog*>(w))
                    dlg->reject();
                else
                    w->close();
            }
        });
        modal.start();
        QStringList faults;
        // The window opened last, checked: current with the keyboard, the letters of the others.
        const auto check = [&](const QString& title) {
            // The windows behind it take their sizes now (one that filled the main window gives way), and
            // again when the main window changes its size (the librarian draws it larger and back).
            QTest::qWait(400);
            const QSize frameSize = m_frame->size();
            m_frame->resize(frameSize + QSize(40, 30));
            QTest::qWait(200);
            m_frame->resize(frameSize);
            QTest::qWait(200);
            QPointer<QMdiSubWindow> active = Mdi()->activeSubWindow();
            const auto keyboardIn = [&active] {
                QWidget* focus = QApplication::focusWidget();
                return active && focus && active->isAncestorOf(focus);
            };
            if (!active || active->windowTitle() != title || !keyboardIn()) {
                QWidget* focus = QApplication::focusWidget();
                faults << QStringLiteral("after %1: current %2, keyboard in %3")
                              .arg(title, active ? active->windowTitle() : QStringLiteral("none"),
                                   focus ? QString::fromLatin1(focus->metaObject()->className()) + " of " +
                                               focus->window()->windowTitle()
                                         : QStringLiteral("nothing"));
                return;
            }
            QSet<QChar> own;
            for (const QString& text : Mnemonics::WindowTexts(active->widget(), true))
                own << Mnemonics::Letter(text);
            for (QMdiSubWindow* other : Mdi()->subWindowList()) {
                if (other == active)
                    continue;
                for (const QString& text : Mnemonics::WindowTexts(other->widget())) {
                    const QChar letter = Mnemonics::Letter(text);
                    // Letters the X server's keyboard has by name (a to z, digits).
                    if (letter.isNull() || letter.unicode() > 0x7f || !letter.isLetterOrNumber() || own.contains(letter) ||
                        menuBar.contains(letter))
                        continue;
                    own << letter; // each letter once
                    spy.reached.clear();
                    opened.clear();
                    const int subWindows = int(Mdi()->subWindowList().size());
                    if (QGuiApplication::platformName() == QLatin1String("xcb"))
                        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+") + letter});
                    else
                        QTest::keyClick(QApplication::focusWidget(), letter.toLatin1(), Qt::AltModifier);
                    QTest::qWait(150);
                    QStringList wrong;
                    for (const QPointer<QWidget>& w : spy.reached)
                        if (w && !active->isAncestorOf(w))
                            wrong << QString::fromLatin1(w->metaObject()->className()) + " \"" +
                                         (qobject_cast<QAbstractButton*>(w) ? qobject_cast<QAbstractButton*>(w)->text()
                                                                            : w->objectName()) +
                                         "\"";
                    if (!opened.isEmpty())
                        wrong << QStringLiteral("opened ") + opened.join(", ");
                    if (int(Mdi()->subWindowList().size()) != subWindows)
                        wrong << QStringLiteral("a window closed");
                    if (Mdi()->activeSubWindow() != active || !keyboardIn())
                        wrong << QStringLiteral("the current window changed");
                    if (!wrong.isEmpty())
                        faults << QStringLiteral("Alt+%1 in %2 (\"%3\" of %4): %5")
                                      .arg(letter, title, text, other->windowTitle(), wrong.join("; "));
                    if (!active || Mdi()->activeSubWindow() != active)
                        return;
                }
            }
        };
        // Each opened by its key where it has one, as the librarian opens it.
        struct Opening {
            int command;
            Qt::Key key;
            const char* xName;
            QString title;
        };
        const QList<Opening> windows{
            {CMD_DESCRIPTIONS, Qt::Key_unknown, nullptr, QStringLiteral("Opisy bibliograficzne")},
            {CMD_LOANS_REPORT, Qt::Key_unknown, nullptr, QStringLiteral("Raport wypożyczeń")},
            {CMD_ACCESSIONS, Qt::Key_unknown, nullptr, QStringLiteral("Akcesja czasopism")},
            {CMD_WITHDRAWALS, Qt::Key_unknown, nullptr, QStringLiteral("Księgi inwentarzowe - ubytki")},
            {CMD_INVENTORY_BOOKS, Qt::Key_F7, "F7", QStringLiteral("Księgi inwentarzowe - egzemplarze")},
            {CMD_CATALOGUE, Qt::Key_F3, "F3", QStringLiteral("Katalog")},
            {CMD_READERS_LIST, Qt::Key_F2, "F2", QStringLiteral("Lista czytelników")},
        };
        QStringList xKeys;
        for (const auto& [command, key, xName, title] : windows) {
            if (typedAhead && xName && QGuiApplication::platformName() == QLatin1String("xcb")) {
                xKeys << QString::fromLatin1(xName);
                continue;
            }
            if (xName)
                UserKey(m_frame, key, xName);
            else
                m_frame->OnCommand(command);
            if (typedAhead)
                continue;
            QTRY_VERIFY(Mdi()->activeSubWindow() && Mdi()->activeSubWindow()->windowTitle() == title);
            check(title);
        }
        if (typedAhead) {
            if (!xKeys.isEmpty())
                QProcess::execute(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + xKeys);
            QTRY_VERIFY(Mdi()->subWindowList().size() == windows.size());
            check(windows.last().title);
        }
        modal.stop();
        qApp->removeEventFilter(&spy);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
        QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(" | ")));
        CloseAllWindows();
    }

    void frameTitleAfterItsPreview_data()
    {
        QTest::addColumn<bool>("maximized");
        QTest::newRow("loans report") << false;
        QTest::newRow("loans report, maximized") << true;
    }
    void frameTitleAfterItsPreview()
    {
        QFETCH(bool, maximized);
        TestMessageBoxes boxes;
        CloseAllWindows();
        const QString base = m_frame->windowTitle();
        m_frame->OnCommand(CMD_LOANS_REPORT);
        QTRY_VERIFY(Mdi()->currentSubWindow());
        QPointer<QMdiSubWindow> sub = Mdi()->currentSubWindow();
        QCOMPARE(sub->windowTitle(), QString("Raport wypożyczeń"));
        if (maximized)
            sub->showMaximized();
        else
            sub->showNormal();
        const QString title = base + (maximized ? " - [Raport wypożyczeń]" : " - Raport wypożyczeń");
        QTRY_COMPARE(m_frame->windowTitle(), title);
        ClickItsButton(sub, "D&rukuj", true, boxes);
        if (QTest::currentTestFailed())
            return;
        // The main window back on the screen, and what the window manager and the program do then done.
        QVERIFY(QTest::qWaitForWindowExposed(m_frame));
        QTest::qWait(300);
        QVERIFY(sub && sub->isVisible());
        QCOMPARE(m_frame->windowTitle(), title);
        // Restored within the main window, the sub-window is named without the brackets, once.
        if (maximized) {
            sub->showNormal();
            QTRY_COMPARE(m_frame->windowTitle(), base + " - Raport wypożyczeń");
        }
        CloseAllWindows();
        QCOMPARE(m_frame->windowTitle(), base);
    }

    // The main window's title names the sub-window the work goes on in, as that window's own title
    // changes: the book cards' "Dalej" goes to a book's card and "Wstecz" back to the list.
    void frameTitleFollowsItsSubWindow()
    {
        TestMessageBoxes boxes;
        CloseAllWindows();
        m_frame->activateWindow();
        QTRY_VERIFY(m_frame->isActiveWindow());
        const QString base = m_frame->windowTitle();
        m_frame->OnCommand(CMD_BOOK_CARDS_NUMBER);
        QTRY_VERIFY(Mdi()->activeSubWindow());
        QPointer<QMdiSubWindow> sub = Mdi()->activeSubWindow();
        QCOMPARE(sub->windowTitle(), QString("Lista książek - księga inwentarzowa"));
        QCOMPARE(m_frame->windowTitle(), base + " - Lista książek - księga inwentarzowa");
        const auto click = [&](const QString& text) {
            for (QPushButton* b : sub->findChildren<QPushButton*>())
                if (b->text() == text && b->isVisible() && b->isEnabled()) {
                    QTest::mouseClick(b, Qt::LeftButton);
                    return true;
                }
            return false;
        };
        QVERIFY(click("&Dalej"));
        QTRY_VERIFY(sub->windowTitle().startsWith("Lista książek - karta książki - "));
        QCOMPARE(m_frame->windowTitle(), base + " - " + sub->windowTitle());
        QVERIFY(click("&Wstecz"));
        QTRY_COMPARE(sub->windowTitle(), QString("Lista książek - księga inwentarzowa"));
        QCOMPARE(m_frame->windowTitle(), base + " - Lista książek - księga inwentarzowa");
        QVERIFY2(boxes.count() == 0, qPrintable(boxes.texts().join(" | ")));
        CloseAllWindows();
        QCOMPARE(m_frame->windowTitle(), base);
    }

    // The main window's title names the sub-window the work goes on in whatever its state: maximized as
    // its own title changes, restored, another one made current, the current one closed (never the
    // name of a closed window).
    void frameTitleInEveryWindowState()
    {
        TestMessageBoxes boxes;
        CloseAllWindows();
        const QString base = m_frame->windowTitle();
        // As the code names it: in brackets when the sub-window fills the main window.
        const auto named = [&](QMdiSubWindow* sub) {
            return sub->isMaximized() ? base + " - [" + sub->windowTitle() + "]" : base + " - " + sub->windowTitle();
        };
        m_frame->OnCommand(CMD_BOOK_CARDS_NUMBER);
        QTRY_VERIFY(Mdi()->currentSubWindow());
        QPointer<QMdiSubWindow> cards = Mdi()->currentSubWindow();
        cards->showMaximized();
        QTRY_COMPARE(m_frame->windowTitle(), base + " - [Lista książek - księga inwentarzowa]");
        QPushButton* next = nullptr;
        for (QPushButton* b : cards->findChildren<QPushButton*>())
            if (b->text() == "&Dalej" && b->isVisible() && b->isEnabled())
                next = b;
        QVERIFY(next);
        next->click();
        QTRY_VERIFY(cards->windowTitle().startsWith("Lista książek - karta książki - "));
        QTRY_COMPARE(m_frame->windowTitle(), base + " - [" + cards->windowTitle() + "]");
        QTest::qWait(100);
        QCOMPARE(m_frame->windowTitle(), base + " - [" + cards->windowTitle() + "]");
        cards->showNormal();
        QTRY_COMPARE(m_frame->windowTitle(), base + " - " + cards->windowTitle());

        m_frame->OnCommand(CMD_LOANS_REPORT);
        QTRY_VERIFY(Mdi()->currentSubWindow() != cards);
        QPointer<QMdiSubWindow> loans = Mdi()->currentSubWindow();
        QCOMPARE(loans->windowTitle(), QString("Raport wypożyczeń"));
        QTRY_COMPARE(m_frame->windowTitle(), named(loans));
        Mdi()->setActiveSubWindow(cards);
        QTRY_COMPARE(m_frame->windowTitle(), named(cards));
        cards->close();
        QTRY_VERIFY(!cards);
        QTRY_COMPARE(m_frame->windowTitle(), named(loans));
        loans->showNormal();
        QTRY_COMPARE(m_frame->windowTitle(), base + " - Raport wypożyczeń");
        // A window put down (minimized) while another is on screen: the title names the one on screen, which
        // has the work; with none on screen, no window.
        m_frame->OnCommand(CMD_READERS_LIST);
        QTRY_VERIFY(Mdi()->currentSubWindow() != loans);
        QPointer<QMdiSubWindow> readers = Mdi()->currentSubWindow();
        QTRY_COMPARE(m_frame->windowTitle(), named(readers));
        readers->showMinimized();
        QTRY_COMPARE(m_frame->windowTitle(), named(loans));
        QCOMPARE(Mdi()->currentSubWindow(), loans.data());
        loans->showMinimized();
        QTRY_COMPARE(m_frame->windowTitle(), base);
        readers->close();
        QTRY_VERIFY(!readers);
        loans->showMaximized();
        QTRY_COMPARE(m_frame->windowTitle(), base + " - [Raport wypożyczeń]");
        loans->close();
        QTRY_VERIFY(!loans);
        QTRY_COMPARE(m_frame->windowTitle(), base);
        QVERIFY2(boxes.count() == 0, qPrintable(boxes.texts().join(" | ")));
    }

    // A sub-window closed while its print preview shows is not named in the main window's title once the
    // preview is closed: the title names the window left, or none.
    void frameTitleWhenItsWindowClosesUnderThePreview_data()
    {
        QTest::addColumn<bool>("another");
        QTest::addColumn<bool>("maximized");
        QTest::newRow("alone") << false << false;
        QTest::newRow("alone, maximized") << false << true;
        QTest::newRow("with another window") << true << false;
        QTest::newRow("with another window, maximized") << true << true;
    }
    void frameTitleWhenItsWindowClosesUnderThePreview()
    {
        QFETCH(bool, another);
        QFETCH(bool, maximized);
        TestMessageBoxes boxes;
        CloseAllWindows();
        const QString base = m_frame->windowTitle();
        QPointer<QMdiSubWindow> cards;
        if (another) {
            m_frame->OnCommand(CMD_BOOK_CARDS_NUMBER);
            QTRY_VERIFY(Mdi()->currentSubWindow());
            cards = Mdi()->currentSubWindow();
            cards->showNormal();
        }
        m_frame->OnCommand(CMD_LOANS_REPORT);
        QTRY_VERIFY(Mdi()->currentSubWindow() && Mdi()->currentSubWindow() != cards);
        QPointer<QMdiSubWindow> loans = Mdi()->currentSubWindow();
        if (maximized)
            loans->showMaximized();
        else
            loans->showNormal();
        QTRY_VERIFY(m_frame->windowTitle().contains("Raport wypożyczeń"));
        ClickItsButton(loans, "D&rukuj", true, boxes, [&] {
            loans->close();
            QTRY_VERIFY(!loans);
        });
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QTest::qWaitForWindowExposed(m_frame));
        QTest::qWait(300);
        QVERIFY(!m_frame->windowTitle().contains("Raport wypożyczeń"));
        if (another) {
            QVERIFY(cards);
            const QString named = cards->isMaximized() ? base + " - [" + cards->windowTitle() + "]"
                                                       : base + " - " + cards->windowTitle();
            QTRY_COMPARE(m_frame->windowTitle(), named);
        } else {
            QCOMPARE(m_frame->windowTitle(), base);
        }
        CloseAllWindows();
        QCOMPARE(m_frame->windowTitle(), base);
    }

    // A search that finds nothing says so; F4 on the open window asks the conditions again.
    void freeSearchSaysWhatItFound()
    {
        TestMessageBoxes boxes;
        int asked = 0;
        ModalWatcher modals;
        modals.onModal = [&](QWidget* w) {
            auto* dlg = qobject_cast<CFreeTextSearchDlg*>(w);
            if (!dlg)
                return;
            ++asked;
            if (asked == 1) {
                dlg->TermEdit(0)->setText("Zzyzx");
                dlg->OnSearch();
            } else {
                dlg->reject();
            }
        };
        m_frame->OnCommand(CMD_FREE_SEARCH);
        QTRY_COMPARE(asked, 1);
        QMdiSubWindow* sub = Mdi()->activeSubWindow();
        QVERIFY(sub);
        auto* search = qobject_cast<CSzukSwobForm*>(sub->widget());
        QVERIFY(search);
        QTRY_COMPARE(search->Level(), 1);
        QVERIFY(search->FoundLabel()->isVisible());
        QVERIFY2(search->FoundLabel()->text().startsWith("Znalezione opisy: 0"), qPrintable(search->FoundLabel()->text()));
        // F4 again: the conditions once more; their Cancel closes the window, as after Esc.
        QPointer<QMdiSubWindow> guard(sub);
        m_frame->OnCommand(CMD_FREE_SEARCH);
        QTRY_COMPARE(asked, 2);
        QTRY_VERIFY(!guard);
        QCOMPARE(boxes.texts(), QStringList());
    }

    // Offline, the link toolbar's window says that the page could not be loaded.
    void bannerOffline()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        VeyApp().WriteProfileString("Adresy", "SerwerKomunikatow", QString("127.0.0.1:%1").arg(port));
        bool checked = false;
        ModalWatcher modals;
        modals.onModal = [&](QWidget* w) {
            auto* dlg = qobject_cast<CVeyNetBannerDlg*>(w);
            if (!dlg || !dlg->IsSettled())
                return;
            checked = !dlg->Picture()->isHidden() && !dlg->Picture()->pixmap().isNull() && !dlg->OfflineText()->isHidden() &&
                      dlg->OfflineText()->text().startsWith("Nie udało się wczytać strony");
            dlg->accept();
        };
        m_frame->OnCommand(CMD_LINK_BANNER);
        QVERIFY(checked);
    }

    // The FTP account keeps its connection mode and the import connects the same way: a server that takes
    // passive connections only, or active ones only, passes the account's test in that mode and is then
    // listed by the import.
    void ftpModeKeptWithTheAccount_data()
    {
        QTest::addColumn<bool>("passiveMode");
        QTest::addColumn<QString>("serverConfig");
        QTest::newRow("passive") << true << "port_enable=NO\n";
        QTest::newRow("active") << false << "pasv_enable=NO\nconnect_from_port_20=NO\n";
    }
    void ftpModeKeptWithTheAccount()
    {
        QFETCH(bool, passiveMode);
        QFETCH(QString, serverConfig);
        FtpTestServer server;
        QVERIFY(server.Start(serverConfig));
        server.Put("opisy/ciok0001.txt", "x");
        QString host;
        int port = 0;
        FtpImport::SplitServer(server.Address(), host, port);
        TestMessageBoxes boxes;
        bool tested = false, modeAsked = false, listed = false, passiveOffered = false;
        int status = -1;
        ModalWatcher modals;
        modals.onModal = [&](QWidget* w) {
            if (auto* account = qobject_cast<CFtpAccountDlg*>(w)) {
                account->m_server->setText(host);
                account->m_port->setValue(port);
                QCheckBox* passive = nullptr;
                for (QCheckBox* b : account->findChildren<QCheckBox*>())
                    if (b->text() == "Włącz tryb pasywny połączenia FTP")
                        passive = b;
                // Passive as behind a school's router, or active; the test connects in the mode ticked.
                if (passive)
                    passive->setChecked(passiveMode);
                tested = account->OnTest().ok;
                account->accept();
            } else if (auto* mode = qobject_cast<CFtpModeDlg*>(w)) {
                modeAsked = true;
                passiveOffered = mode->PassiveBox()->isChecked();
                mode->OnYes();
            } else if (auto* import = qobject_cast<CInternetImportDlg*>(w)) {
                // The listing taken (status 2 or 3 turns to 1 once the window has shown it).
                if (import->ListingRunning() || import->StatusCode() != 1)
                    return;
                status = import->StatusCode();
                listed = import->ServerList()->count() > 0;
                import->reject();
            }
        };
        // The account as the import window and the settings sheet open it.
        QVERIFY(RunFtpAccountDialog(m_frame));
        QVERIFY2(tested, qPrintable(boxes.texts().join(" | ")));
        boxes.clear();
        m_frame->OnCommand(CMD_IMPORT_INTERNET);
        QVERIFY(modeAsked);
        QCOMPARE(passiveOffered, passiveMode);
        QVERIFY2(listed, qPrintable(QString::number(status) + " " + boxes.texts().join(" | ")));
        QCOMPARE(boxes.texts(), QStringList());
    }

    // A message box is as wide as its title: "Dane zostały zmodyfikowane." over a short question.
    void messageBoxTitleFits()
    {
        int width = 0, title = 0;
        QTimer::singleShot(100, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            width = box->width();
            title = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(box->windowTitle());
            box->reject();
        });
        ShowWidgetMessageBox({QStringLiteral("Zapisać?"), QStringLiteral("Dane zostały zmodyfikowane."), Vey::MB_YESNO});
        QVERIFY(title > 0);
        QVERIFY2(width >= title + 100, qPrintable(QStringLiteral("%1 < %2").arg(QString::number(width), QString::number(title))));
    }

    // "Nowy opis": the copies page stores the description before its first copy; closing the editor then
    // has nothing to cancel and asks nothing.
    void editorAfterTheDescriptionWasStored()
    {
        TestMessageBoxes boxes;
        boxes.queueAnswer(Vey::IDYES); // "Opis nie został jeszcze zapisany. Czy zapisać?"
        bool closed = false;
        ModalWatcher modals;
        modals.onModal = [&](QWidget* w) {
            if (auto* choice = qobject_cast<CDocTypeChoiceDlg*>(w)) {
                choice->accept();
            } else if (auto* editor = qobject_cast<CDescriptionEditorDlg*>(w); editor && !closed) {
                closed = true;
                auto* copies = qobject_cast<CCopiesSubDlg*>(editor->m_copiesPage);
                QVERIFY(copies && editor->m_titlePage);
                editor->ShowPage(editor->IndexOf(editor->m_titlePage));
                editor->m_titlePage->m_title->setText("Lalka");
                editor->ShowPage(editor->IndexOf(copies));
                // The copy's dialog runs its own loop: started from the editor's loop, not from this tick,
                // so that the watcher's next ticks see it.
                QTimer::singleShot(0, editor, [editor, copies] {
                    copies->OnAdd();
                    editor->reject();
                    if (editor->isVisible())
                        static_cast<QDialog*>(editor)->done(QDialog::Rejected);
                });
            } else if (auto* dlg = qobject_cast<QDialog*>(w); dlg && !qobject_cast<CDescriptionEditorDlg*>(w)) {
                dlg->reject(); // the copy's own dialog
            }
        };
        m_frame->OnCommand(CMD_NEW_DESCRIPTION);
        QVERIFY(closed);
        QVERIFY2(boxes.anyContains("Opis nie został jeszcze zapisany. Czy zapisać?"), qPrintable(boxes.texts().join(" | ")));
        QVERIFY2(!boxes.anyContains("Czy na pewno chcesz anulować?"), qPrintable(boxes.texts().join(" | ")));
    }

    // "Dodaj" on the copies page, by the keyboard: the copy's dialog opens in its first field, in the
    // program's font, whole, at each opening (the page keeps one dialog); Enter in a field is its OK and
    // adds the copy as typed, never "Sygnatura:..." beside the call number, whose dictionary would open.
    void copyDialogByTheKeyboard()
    {
        ProgramFont large(12);
        QWidget dialogFont;
        VeyApp().m_settings->SetDlgFont(&dialogFont);
        TestMessageBoxes boxes;
        boxes.queueAnswer(Vey::IDYES); // "Opis nie został jeszcze zapisany. Czy zapisać?"
        QStringList firstFields, faults, others;
        int openings = 0;
        bool editorSeen = false;
        ModalWatcher modals;
        modals.onModal = [&](QWidget* w) {
            if (auto* choice = qobject_cast<CDocTypeChoiceDlg*>(w)) {
                choice->accept();
            } else if (auto* editor = qobject_cast<CDescriptionEditorDlg*>(w)) {
                if (editorSeen)
                    return;
                editorSeen = true;
                auto* copies = qobject_cast<CCopiesSubDlg*>(editor->m_copiesPage);
                QVERIFY(copies && editor->m_titlePage);
                editor->ShowPage(editor->IndexOf(editor->m_titlePage));
                editor->m_titlePage->m_title->setText("Chłopi");
                editor->ShowPage(editor->IndexOf(copies));
                QTimer::singleShot(0, editor, [editor, copies] {
                    copies->OnAdd(); // a copy typed, Enter
                    copies->OnAdd(); // opened again, left with Esc
                    static_cast<QDialog*>(editor)->done(QDialog::Rejected);
                });
            } else if (auto* copy = qobject_cast<CZasobAddKsiegDlg*>(w)) {
                ++openings;
                QWidget* focus = QApplication::focusWidget();
                firstFields << (focus ? focus->objectName() : QStringLiteral("none"));
                if (copy->font() != dialogFont.font())
                    faults << "the copy's dialog is not in the program's font";
                faults << LayoutCheck::Faults(copy, copy->windowTitle());
                if (openings == 1) {
                    copy->CallNumberEdit()->setFocus();
                    QTest::keyClicks(copy->CallNumberEdit(), "821-3");
                    copy->PriceEdit()->setFocus();
                    QTest::keyClicks(copy->PriceEdit(), "12");
                    // Pressed once this look is over: a dialog Enter opened by mistake is then seen here.
                    QTimer::singleShot(0, copy, [copy] { QTest::keyClick(copy->PriceEdit(), Qt::Key_Return); });
                } else {
                    QTest::keyClick(focus ? focus : copy, Qt::Key_Escape);
                }
            } else if (auto* dlg = qobject_cast<QDialog*>(w)) {
                others << w->windowTitle(); // the call numbers' dictionary
                dlg->reject();
            }
        };
        m_frame->OnCommand(CMD_NEW_DESCRIPTION);
        QVERIFY(editorSeen);
        QVERIFY2(others.isEmpty(), qPrintable(others.join(" | ")));
        QVERIFY2(openings >= 2, qPrintable(QString::number(openings)));
        QCOMPARE(firstFields.mid(0, 2), QStringList({"1244", "1244"}));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
        QCOMPARE(m_main->scalar("SELECT count(*) FROM ZASOB WHERE ZKS_SYGNAT = '821-3' AND ZKS_CENA = 12").toInt(), 1);
    }

    // After the copies page stored the description, "Zamknij" compares everything a save writes, the
    // book kind kept outside the record text too, and writes nothing: a heading added with "Nowe" is in
    // no dictionary while the question is asked, nor after "Tak".
    void editorCloseComparesWithoutWriting_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("book kind") << "book kind";
        QTest::newRow("heading added with Nowe") << "heading";
    }
    void editorCloseComparesWithoutWriting()
    {
        QFETCH(QString, change);
        const QString heading = "Prus, Bolesław " + QString::number(QDateTime::currentMSecsSinceEpoch());
        const QString headingRows = QStringLiteral("SELECT count(*) FROM HASLA_OS WHERE HOS_TEKST = '%1'").arg(heading);
        QStringList asked;
        QString rowsAtQuestion;
        const Vey::MessageBoxHandler previous = Vey::SetMessageBoxHandler([&](const Vey::MessageBoxRequest& r) {
            asked << r.text;
            if (r.text == "Czy na pewno chcesz anulować?")
                rowsAtQuestion = m_main->scalar(headingRows);
            return int(Vey::IDYES); // store the description; then cancel
        });
        int storedId = 0;
        bool started = false;
        ModalWatcher modals;
        modals.onModal = [&](QWidget* w) {
            if (auto* choice = qobject_cast<CDocTypeChoiceDlg*>(w)) {
                choice->accept();
            } else if (auto* text = qobject_cast<CHeadingTextDlg*>(w)) {
                text->m_edit->setText(heading);
                text->accept();
            } else if (auto* editor = qobject_cast<CDescriptionEditorDlg*>(w); editor && !started) {
                started = true;
                auto* copies = qobject_cast<CCopiesSubDlg*>(editor->m_copiesPage);
                QVERIFY(copies && editor->m_titlePage);
                editor->OnShowPageRequest(editor->IndexOf(editor->m_titlePage));
                editor->m_titlePage->m_title->setText("Lalka");
                editor->OnShowPageRequest(editor->IndexOf(copies));
                QTimer::singleShot(0, editor, [&, editor, copies] {
                    copies->OnAdd(); // "Tak": the description is stored before its first copy
                    storedId = editor->m_opis.GetId();
                    editor->OnShowPageRequest(editor->IndexOf(editor->m_titlePage));
                    CTitleSubDlg* title = editor->m_titlePage;
                    if (change == "book kind") {
                        title->m_bookKind->setCurrentIndex(title->m_bookKind->findText("Podręczniki"));
                    } else {
                        for (QPushButton* b : title->findChildren<QPushButton*>())
                            if (b->text() == "Nowe")
                                b->click();
                    }
                    editor->reject();
                    if (editor->isVisible())
                        static_cast<QDialog*>(editor)->done(QDialog::Rejected);
                });
            } else if (auto* dlg = qobject_cast<QDialog*>(w); dlg && !qobject_cast<CDescriptionEditorDlg*>(w)) {
                dlg->reject(); // the copy's own dialog
            }
        };
        m_frame->OnCommand(CMD_NEW_DESCRIPTION);
        Vey::SetMessageBoxHandler(previous);
        QVERIFY(started);
        QVERIFY2(storedId > 0, qPrintable(asked.join(" | ")));
        QVERIFY2(asked.contains("Czy na pewno chcesz anulować?"), qPrintable(asked.join(" | ")));
        QCOMPARE(m_main->scalar(QStringLiteral("SELECT r.RKS_TEKST FROM OPIS o JOIN RODZ_KS r ON r.RKS_ID = o.OPIS_RKS_ID "
                                               "WHERE o.OPIS_ID = %1").arg(storedId)),
                 QString("Lektury"));
        QCOMPARE(rowsAtQuestion, QString("0"));
        QCOMPARE(m_main->scalar(headingRows), QString("0"));
    }

    // A barcode scanned into the loan card as it opens (its list has the keyboard) lends the copy of that
    // barcode, not the copy whose inventory number its digits make; on a desktop typed through the X
    // server as a scanner types.
    void scannedBarcodeLendsItsCopy()
    {
        TestMessageBoxes boxes;
        const QString scanned = m_main->scalar(QStringLiteral("SELECT ZAS_ID FROM ZASOB WHERE ZAS_KSINW_ID = %1 AND ZAS_NRI = 3")
                                                   .arg(m_inventoryBook));
        QVERIFY(m_main->exec(QStringLiteral("UPDATE ZASOB SET ZAS_BARCOD = 'Z0002' WHERE ZAS_ID = %1").arg(scanned)));
        const QString loans = QStringLiteral("SELECT string_agg(ZAS_NRI::text, ',' ORDER BY ZAS_NRI) FROM uWYPOZ JOIN ZASOB ON "
                                             "ZAS_ID = WOL_ID WHERE CZ_ID = %1 AND ZAS_TYP = 0").arg(m_reader);
        const QString before = m_main->scalar(loans);
        QVERIFY(!before.contains("3"));
        WithLoanCard([&](CKarWyp* card) {
            UserClick(card->m_grid);
            QTRY_VERIFY(card->m_grid->hasFocus());
            UserType("Z0002");
            UserKey(card, Qt::Key_Return, "Return");
            QTRY_VERIFY2(m_main->scalar(loans) != before, qPrintable(boxes.texts().join(" | ")));
        });
        QCOMPARE(m_main->scalar(loans), (QStringList{before, "3"}.join(",")));
        QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(" | ")));
        QVERIFY(m_main->exec(QStringLiteral("DELETE FROM uWYPOZ WHERE WOL_ID = %1").arg(scanned)) &&
                m_main->exec(QStringLiteral("DELETE FROM uSTWYP WHERE WOL_ID = %1").arg(scanned)) &&
                m_main->exec(QStringLiteral("UPDATE ZASOB SET ZAS_BARCOD = NULL WHERE ZAS_ID = %1").arg(scanned)));
    }

    // A copy lent and returned through the loan card leaves an empty card with nothing to take back.
    void loanCardUndoOnAnEmptyCard()
    {
        TestMessageBoxes boxes;
        QVERIFY(m_main->exec(QStringLiteral("DELETE FROM uWYPOZ WHERE CZ_ID = %1").arg(m_reader)));
        WithLoanCard([&](CKarWyp* card) {
            auto* code = card->findChild<CVEYEdit*>("1008");
            auto* button = [&] {
                for (QPushButton* b : card->findChildren<QPushButton*>())
                    if (b->text() == "Wyp./Zwr.")
                        return b;
                return static_cast<QPushButton*>(nullptr);
            }();
            QPushButton* undo = nullptr;
            for (QPushButton* b : card->findChildren<QPushButton*>())
                if (b->text() == "Usuń wyp.")
                    undo = b;
            QVERIFY(code && button && undo);
            QVERIFY(!undo->isEnabled());
            for (int i = 0; i < 2; ++i) { // lent, then returned
                code->setText("3");
                button->click();
            }
            QCOMPARE(card->findChild<CVEYGrid*>()->GetRowCount(), 0);
            QVERIFY(!undo->isEnabled());
        });
    }

private:
    // The desk as a scanner meets it, on a desktop: the readers list open with the keyboard in its barcode
    // field, a pupil with a code and copies with barcodes of their own (removed at the end).
    struct Desk {
        CLstCzyt* readers = nullptr;
        QString pupil;
        QStringList copies;
    };
    bool OpenDesk(Desk& desk, const QString& code, const QStringList& barcodes)
    {
        // One pupil a case, of her own name (a pupil with visits stays when the case ends).
        desk.pupil = m_main->scalar(QStringLiteral("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK, KOD) VALUES ('Zielińska', "
                                                   "'Ola %1', 'Zielińska Ola %1', '4b', '', '%1') RETURNING ID")
                                        .arg(code));
        for (int i = 0; i < barcodes.size(); ++i)
            desk.copies << m_main->scalar(QStringLiteral("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZAS_BARCOD) "
                                                         "VALUES (0, %1, %2, %3, '%4') RETURNING ZAS_ID")
                                              .arg(QString::number(m_book), QString::number(m_inventoryBook),
                                                   QString::number(20 + i), barcodes[i]));
        CloseAllWindows();
        m_frame->activateWindow();
        m_frame->OnCommand(CMD_READERS_LIST);
        QPointer<QMdiSubWindow> list = GetUDS()->Windows().m_readersList;
        desk.readers = list ? qobject_cast<CLstCzyt*>(list->widget()) : nullptr;
        if (!desk.readers)
            return false;
        UserClick(desk.readers->m_barcode);
        QElapsedTimer clock;
        clock.start();
        while (!desk.readers->m_barcode->hasFocus() && clock.elapsed() < 5000)
            QTest::qWait(20);
        if (!desk.readers->m_barcode->hasFocus())
            qWarning() << "barcode field without the keyboard:" << QApplication::focusWidget() << QApplication::activeWindow()
                       << QApplication::activeModalWidget() << QGuiApplication::focusWindow();
        if (desk.pupil.isEmpty() || desk.copies.contains(QString()))
            qWarning() << "no pupil or copy:" << desk.pupil << desk.copies;
        return desk.readers->m_barcode->hasFocus() && !desk.pupil.isEmpty() && !desk.copies.contains(QString());
    }
    void CloseDesk(const Desk& desk)
    {
        CloseAllWindows();
        for (const QString& table : {"uWYPOZ", "uSTWYP"}) {
            if (!desk.pupil.isEmpty())
                m_main->exec(QStringLiteral("DELETE FROM %1 WHERE CZ_ID = %2").arg(table, desk.pupil));
            for (const QString& copy : desk.copies)
                m_main->exec(QStringLiteral("DELETE FROM %1 WHERE WOL_ID = %2").arg(table, copy));
        }
        for (const QString& copy : desk.copies)
            m_main->exec(QStringLiteral("DELETE FROM ZASOB WHERE ZAS_ID = %1").arg(copy));
        if (!desk.pupil.isEmpty())
            m_main->exec(QStringLiteral("DELETE FROM uCZYTL WHERE ID = %1").arg(desk.pupil));
    }
    // The copies on the pupil's account, by id.
    QString LoansOf(const Desk& desk)
    {
        return m_main->scalar(QStringLiteral("SELECT string_agg(WOL_ID::text, ',' ORDER BY WOL_ID) FROM uWYPOZ WHERE CZ_ID = %1")
                                  .arg(desk.pupil));
    }
    // A scanner (or a hand) typing through the X server, delay ms a key, a newline for its Enter; the
    // program goes on meanwhile.
    static void Scan(QProcess& scanner, const QString& text, int delay, const QString& keyFirst = QString())
    {
        // xdotool types a newline as no key: each Enter is pressed as a key of its own, in turn (the codes
        // are the tests' own, of letters and digits). keyFirst: a key the librarian presses just before.
        QStringList steps;
        if (!keyFirst.isEmpty())
            steps << QStringLiteral("xdotool key %1").arg(keyFirst);
        const QStringList codes = text.split(QLatin1Char('\n'));
        for (int i = 0; i < codes.size(); ++i) {
            if (!codes[i].isEmpty())
                steps << QStringLiteral("xdotool type --delay %1 %2").arg(QString::number(delay), codes[i]);
            if (i + 1 < codes.size())
                steps << QStringLiteral("sleep %1").arg(delay / 1000.0) << QStringLiteral("xdotool key Return");
        }
        scanner.start(QStringLiteral("sh"), {QStringLiteral("-c"), steps.join(QStringLiteral("; "))});
    }
    // Closes what is open over the main window, the loan card last.
    static void CloseModals()
    {
        while (QWidget* w = QApplication::activeModalWidget()) {
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            else
                w->close();
            QTest::qWait(50);
        }
    }

private slots:
    // A pupil's code scanned at the readers list, then a book's code at once, while the loan card still
    // opens on a busy server: the book's whole code reaches the card and its copy is lent, nothing else,
    // without a word; typed by a scanner or by hand.
    void scanWhileTheLoanCardOpens_data()
    {
        QTest::addColumn<int>("delay");
        QTest::addColumn<int>("photoMB");
        QTest::addColumn<bool>("byKarta");
        QTest::newRow("scanner, 15 ms a key") << 15 << 0 << false;
        QTest::newRow("hand, 120 ms a key") << 120 << 0 << false;
        QTest::newRow("hand, 300 ms a key") << 300 << 0 << false;
        // No lock: the card is slow to open from the pupil's large photo alone.
        QTest::newRow("scanner, 15 ms a key, a photo of 4 MB") << 15 << 4 << false;
        // The pupil's row current, her card opened with "Karta" (Alt+K) and the book's code scanned at once:
        // the code's first key comes right behind the mnemonic's.
        QTest::newRow("scanner, 15 ms a key, card opened with Alt+K") << 15 << 0 << true;
    }
    void scanWhileTheLoanCardOpens()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("the keys of a scanner through a window manager: on a desktop only");
        QFETCH(int, delay);
        QFETCH(int, photoMB);
        QFETCH(bool, byKarta);
        TestMessageBoxes boxes;
        Desk desk;
        auto closing = qScopeGuard([&] { CloseDesk(desk); });
        const int pupil = 4690000 + delay + photoMB + (byKarta ? 70 : 0);
        QVERIFY(OpenDesk(desk, QString::number(pupil), {QStringLiteral("B%1").arg(pupil)}));
        if (byKarta) {
            // The pupil found by name, the keyboard back in the barcode field.
            desk.readers->BringIntoView(desk.readers->GetReaderSearchText(desk.pupil.toInt()));
            QCOMPARE(desk.readers->GetCurrentReaderId(), desk.pupil.toInt());
            UserClick(desk.readers->m_barcode);
            QTRY_VERIFY(desk.readers->m_barcode->hasFocus());
        }
        if (photoMB > 0) {
            // A camera's photo as a school stores it: many pixels, a JPEG of photoMB megabytes (noise, which
            // keeps its size).
            QByteArray jpeg;
            QRandomGenerator random(photoMB);
            for (int width = 2400; jpeg.size() < photoMB * 1000 * 1000 && width < 8000; width += width / 5) {
                QImage noise(width, width * 3 / 4, QImage::Format_RGB32);
                for (int y = 0; y < noise.height(); ++y)
                    random.fillRange(reinterpret_cast<quint32*>(noise.scanLine(y)), noise.width());
                jpeg.clear();
                QBuffer out(&jpeg);
                QVERIFY(out.open(QIODevice::WriteOnly) && noise.save(&out, "JPEG", 80));
            }
            QVERIFY(jpeg.size() >= photoMB * 1000 * 1000);
            QVERIFY(m_main->exec(QStringLiteral("UPDATE uCZYTL SET FOTO = decode('%1', 'hex') WHERE ID = %2")
                                     .arg(QString::fromLatin1(jpeg.toHex()), desk.pupil)));
        }
        // The server busy with the reservations until well after the pupil's code: the card opens late.
        auto lock = std::make_unique<LockWait::Holder>(m_main->name(), QStringLiteral("uZAM"));
        QVERIFY(lock->ok());
        if (photoMB > 0)
            lock->Release();
        std::thread release([&lock, delay] {
            QThread::msleep(8 * delay + 1500);
            lock->Release();
        });
        auto joined = qScopeGuard([&] { release.join(); });
        bool done = false;
        qint64 settled = -1;
        QElapsedTimer clock;
        clock.start();
        QTimer librarian;
        librarian.setInterval(50);
        connect(&librarian, &QTimer::timeout, this, [&] {
            auto* card = qobject_cast<CKarWyp*>(QApplication::activeModalWidget());
            if (!card) {
                done = done || clock.elapsed() > 30000;
                return;
            }
            if (settled < 0 && (LoansOf(desk) == desk.copies[0] || clock.elapsed() > 20000))
                settled = clock.elapsed();
            if (settled >= 0 && clock.elapsed() - settled > 600) {
                CloseModals();
                done = true;
            }
        });
        librarian.start();
        QProcess scanner;
        if (byKarta)
            Scan(scanner, QStringLiteral("B%1\n").arg(pupil), delay, QStringLiteral("alt+k"));
        else
            Scan(scanner, QStringLiteral("%1\nB%1\n").arg(pupil), delay);
        QTRY_VERIFY_WITH_TIMEOUT(done, 45000);
        librarian.stop();
        QVERIFY(scanner.state() == QProcess::NotRunning || scanner.waitForFinished(10000));
        QTest::qWait(300);
        QVERIFY2(LoansOf(desk) == desk.copies[0], qPrintable(QStringLiteral("lent %1 for %2; told: %3")
                                                                 .arg(LoansOf(desk), desk.copies[0], boxes.texts().join(" | "))));
        QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(" | ")));
    }

    // Two copies returned by their codes at the readers list, the second scanned while the first one's
    // question is open: the scanner's Enter does not answer it; the librarian does, with Enter, and the
    // second code then comes to the pupil's card, which asks about it in turn. Both are returned.
    void returnScannedUnderAQuestion_data()
    {
        QTest::addColumn<int>("delay");
        QTest::newRow("scanner, 15 ms a key") << 15;
        QTest::newRow("hand, 200 ms a key") << 200;
    }
    void returnScannedUnderAQuestion()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("the keys of a scanner through a window manager: on a desktop only");
        QFETCH(int, delay);
        Desk desk;
        auto closing = qScopeGuard([&] { CloseDesk(desk); });
        {
            TestMessageBoxes quiet;
            QVERIFY(OpenDesk(desk, QString::number(4691000 + delay), {QStringLiteral("B2%1").arg(delay), QStringLiteral("B3%1").arg(delay)}));
            CCzyt lending;
            QVERIFY(lending.Wypoz(QStringLiteral("B2%1").arg(delay), desk.pupil.toInt()) &&
                    lending.Wypoz(QStringLiteral("B3%1").arg(delay), desk.pupil.toInt()));
        }
        // Real questions, on the screen, as the librarian meets them.
        QStringList asked;
        const Vey::MessageBoxHandler previous = Vey::SetMessageBoxHandler([&](const Vey::MessageBoxRequest& r) {
            asked << r.text;
            return ShowWidgetMessageBox(r);
        });
        auto restore = qScopeGuard([&] { Vey::SetMessageBoxHandler(previous); });
        int step = 0;
        bool done = false;
        qint64 since = 0;
        QElapsedTimer clock;
        clock.start();
        QProcess scanner;
        QTimer librarian;
        librarian.setInterval(50);
        connect(&librarian, &QTimer::timeout, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* box = qobject_cast<QMessageBox*>(modal);
            const bool card = qobject_cast<CKarWyp*>(modal) || (box && qobject_cast<CKarWyp*>(box->parentWidget()));
            const qint64 now = clock.elapsed();
            if (now > 15000) {
                CloseModals();
                done = true;
                return;
            }
            switch (step) {
            case 0: // the first return's question: the next copy is scanned over it
                if (box && box->isActiveWindow() && asked.size() == 1) {
                    Scan(scanner, QStringLiteral("B3%1\n").arg(delay), delay);
                    step = 1;
                }
                break;
            case 1: // the scan ended, the librarian answers with Enter
                if (scanner.state() == QProcess::NotRunning) {
                    if (!since)
                        since = now;
                    if (now - since > 400 && box && box->isActiveWindow()) {
                        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
                        step = 2;
                        since = 0;
                    }
                }
                break;
            case 2: // the card's question about the second copy, answered with Enter
                if (box && card && box->isActiveWindow() && asked.size() == 2) {
                    if (!since)
                        since = now;
                    if (now - since > 300) {
                        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
                        step = 3;
                        since = 0;
                    }
                }
                break;
            default: // both returned: the card is closed
                if (modal && !box && LoansOf(desk).isEmpty()) {
                    if (!since)
                        since = now;
                    if (now - since > 500) {
                        CloseModals();
                        done = true;
                    }
                }
                break;
            }
        });
        librarian.start();
        QProcess first;
        Scan(first, QStringLiteral("B2%1\n").arg(delay), delay);
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        librarian.stop();
        QVERIFY(first.state() == QProcess::NotRunning || first.waitForFinished(5000));
        QVERIFY(scanner.state() == QProcess::NotRunning || scanner.waitForFinished(5000));
        QTest::qWait(300);
        QVERIFY2(LoansOf(desk).isEmpty(), qPrintable(LoansOf(desk) + " still lent; asked: " + asked.join(" | ")));
        QCOMPARE(asked.size(), 2);
        QVERIFY2(asked[0].contains(QStringLiteral("[B2%1]").arg(delay)) && asked[1].contains(QStringLiteral("[B3%1]").arg(delay)),
                 qPrintable(asked.join(" | ")));
    }

    // A book's code scanned just as the librarian opens a dialog of the desk (the return date from the
    // loan card, a new reader's data from the readers list), before the dialog has the keyboard: the code
    // is refused whole and the librarian told; nothing is lent, returned, dated or saved from its keys.
    void scanWhileADeskDialogOpens_data()
    {
        QTest::addColumn<bool>("fromCard");
        QTest::newRow("return date") << true;
        QTest::newRow("new reader") << false;
    }
    void scanWhileADeskDialogOpens()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("the keys of a scanner through a window manager: on a desktop only");
        QFETCH(bool, fromCard);
        const int delay = 15;
        Desk desk;
        auto closing = qScopeGuard([&] { CloseDesk(desk); });
        const QString pupil = QString::number(4692000 + int(fromCard));
        const QString lent = QStringLiteral("B%1L").arg(pupil), free = QStringLiteral("B%1F").arg(pupil);
        {
            TestMessageBoxes quiet;
            QVERIFY(OpenDesk(desk, pupil, {lent, free}));
            CCzyt lending;
            QVERIFY(lending.Wypoz(lent, desk.pupil.toInt()));
        }
        const QString loansBefore = LoansOf(desk);
        const QString datesOf = QStringLiteral("SELECT string_agg(DT_ZWR::text, ',' ORDER BY WOL_ID) FROM uWYPOZ WHERE CZ_ID = %1")
                                    .arg(desk.pupil);
        const QString datesBefore = m_main->scalar(datesOf);
        const QString readers = QStringLiteral("SELECT count(*) FROM uCZYTL");
        const QString readersBefore = m_main->scalar(readers);
        QCOMPARE(loansBefore, desk.copies[0]);
        TestMessageBoxes boxes;
        // The scanned code: the copy on loan when the dialog is opened from the readers list (its Enter
        // there would return it), the free copy at the card (its Enter there would lend it).
        const QString scanned = fromCard ? free : lent;
        int step = fromCard ? 0 : 1;
        bool done = false;
        qint64 since = 0;
        QElapsedTimer clock;
        clock.start();
        QProcess scanner, opening;
        QStringList dialogs;
        // The windows closed as the librarian closes them, a question about what a dialog was given
        // answered "Tak" (bounded: a window that will not close fails the checks, not the run).
        const auto closeAll = [&boxes] {
            for (int i = 0; i < 10 && QApplication::activeModalWidget(); ++i) {
                boxes.queueAnswer(Vey::IDYES);
                if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                    d->reject();
                else
                    QApplication::activeModalWidget()->close();
                QTest::qWait(50);
            }
        };
        QTimer librarian;
        librarian.setInterval(50);
        connect(&librarian, &QTimer::timeout, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* card = qobject_cast<CKarWyp*>(modal);
            const qint64 now = clock.elapsed();
            if (now > 20000) {
                closeAll();
                done = true;
                return;
            }
            switch (step) {
            case 0: // the pupil's card open, its grid with the keyboard
                if (card && card->isActiveWindow() && card->m_grid->hasFocus()) {
                    if (!since)
                        since = now;
                    if (now - since > 500) {
                        since = 0;
                        step = 1;
                    }
                }
                break;
            case 1: // the dialog's button clicked, the code scanned at once
                UserClick(fromCard ? static_cast<QWidget*>(card->m_term) : desk.readers->m_new);
                Scan(scanner, scanned + QStringLiteral("\n"), delay);
                step = 2;
                break;
            case 2: // the scan over, the dialog looked at and cancelled
                if (modal && !card && !qobject_cast<QMessageBox*>(modal))
                    dialogs << QString::fromLatin1(modal->metaObject()->className());
                if (scanner.state() == QProcess::NotRunning) {
                    if (!since)
                        since = now;
                    if (now - since > 1000) {
                        if (auto* d = qobject_cast<QDialog*>(modal); d && !card) {
                            boxes.queueAnswer(Vey::IDYES);
                            d->reject();
                        }
                        since = 0;
                        step = 3;
                    }
                }
                break;
            default: // the desk as it was: the card closed
                if (!since)
                    since = now;
                if (now - since > 500) {
                    closeAll();
                    done = true;
                }
                break;
            }
        });
        librarian.start();
        if (fromCard)
            Scan(opening, pupil + QStringLiteral("\n"), delay);
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        librarian.stop();
        QVERIFY(opening.state() == QProcess::NotRunning || opening.waitForFinished(5000));
        QVERIFY(scanner.state() == QProcess::NotRunning || scanner.waitForFinished(5000));
        QTest::qWait(300);
        dialogs.removeDuplicates();
        QCOMPARE(dialogs, QStringList{fromCard ? QStringLiteral("CExtendLoanDlg") : QStringLiteral("CReaderDlg")});
        QCOMPARE(LoansOf(desk), loansBefore);
        QCOMPARE(m_main->scalar(datesOf), datesBefore);
        QCOMPARE(m_main->scalar(readers), readersBefore);
        QCOMPARE(boxes.texts(), QStringList{DeskKeys::Buffer::kRefused});
    }

    // The stocktaking begun from its menu: the start's window and the inventory window show the copies not
    // yet found with their own picture, none with the placeholder, and lay out their fields whole; a copy
    // on loan at the start is not subject to the stocktaking and is not listed. Last, as it leaves the
    // stocktaking open.
    void stocktakingWindowsShowTheirPictures()
    {
        TestMessageBoxes boxes;
        const QString lentCopy = m_main->scalar(QStringLiteral("SELECT ZAS_ID FROM ZASOB WHERE ZAS_KSINW_ID = %1 AND ZAS_NRI = 1")
                                                    .arg(m_inventoryBook));
        QVERIFY(m_main->exec(QStringLiteral("INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (%1, %2, current_date, "
                                            "current_date + 14) ON CONFLICT DO NOTHING")
                                 .arg(QString::number(m_reader), lentCopy)));
        boxes.queueAnswer(Vey::IDYES); // "Przed rozpoczęciem skontrum jest zalecane zarchiwizowanie bazy."
        boxes.queueAnswer(Vey::IDYES); // "Czy na pewno rozpocząć skontrum?"
        bool started = false;
        ModalWatcher modals;
        modals.onModal = [&](QWidget* w) {
            if (auto* start = qobject_cast<CStocktakingStartDlg*>(w)) {
                start->OnStart();
                started = start->result() == QDialog::Accepted;
            }
        };
        m_frame->OnCommand(CMD_STOCKTAKING_START);
        QVERIFY2(started, qPrintable(boxes.texts().join(" | ")));
        QStringList offending;
        // The copies in the library, at the start all not yet found.
        offending << LookAtTheFrame("stocktaking start", {300});
        QVERIFY(Mdi()->activeSubWindow());
        offending << LayoutCheck::Faults(Mdi()->activeSubWindow()->widget(), "stocktaking start");
        CloseAllWindows();
        m_frame->OnCommand(CMD_STOCKTAKING_INVENTORY);
        offending << LookAtTheFrame("stocktaking inventory", {300});
        QMdiSubWindow* inventory = Mdi()->activeSubWindow();
        QVERIFY(inventory);
        offending << Faults(inventory->widget(), "stocktaking inventory", Mnemonics::MenuBarLetters(m_frame->menuBar()));
        // The inventory numbers listed as not yet found (result column 9): the copy on the shelf, not the
        // copy on loan.
        auto* list = inventory->widget()->findChild<CVEYGrid*>();
        QVERIFY(list);
        QStringList listed;
        for (int row = 0; row < list->GetRowCount(); ++row)
            listed << QString::number(list->GetCellInt(9, row));
        CloseAllWindows();
        QVERIFY2(listed.contains("3") && !listed.contains("1"), qPrintable(listed.join(", ")));
        QVERIFY2(offending.isEmpty(), qPrintable(offending.join("; ")));
    }
};

#ifdef VEY_ON_A_DESKTOP
// On a desktop of its own (an X server with a window manager), the tests whose outcome a window manager
// decides: which window has the keyboard when another one goes, and the main window's title then; and a
// code scanned into the loan card through the X server.
int main(int argc, char** argv)
{
    if (const QString missing = DesktopSession::Missing(); !missing.isEmpty()) {
        std::printf("SKIP: this test needs a desktop of its own; missing: %s\n", qPrintable(missing));
        return DesktopSession::kSkipped;
    }
    DesktopSession desktop;
    if (!desktop.Start())
        return 1;
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "The program runs on the %s platform, not on the desktop %s\n",
                     qPrintable(QGuiApplication::platformName()), desktop.Display().constData());
        return 1;
    }
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestFirstDay test;
    QStringList arguments = app.arguments();
    if (arguments.size() == 1)
        arguments << QStringLiteral("newDescriptionTakesTheKeyboard") << QStringLiteral("minimizedWindowComesBackOnItsCommand")
                  << QStringLiteral("frameTitleFollowsItsSubWindow") << QStringLiteral("frameTitleInEveryWindowState")
                  << QStringLiteral("frameTitleAfterItsPreview") << QStringLiteral("frameTitleWhenItsWindowClosesUnderThePreview")
                  << QStringLiteral("subWindowAfterItsPreview:loans report, maximized, after the preview")
                  << QStringLiteral("subWindowAfterItsPreview:loans report, after the preview")
                  << QStringLiteral("scannedBarcodeLendsItsCopy") << QStringLiteral("lettersActOnlyInTheActiveWindow")
                  << QStringLiteral("scanWhileTheLoanCardOpens") << QStringLiteral("returnScannedUnderAQuestion")
                  << QStringLiteral("scanWhileADeskDialogOpens");
    const int failed = QTest::qExec(&test, arguments);
    if (!desktop.Managing()) {
        std::fprintf(stderr, "The window manager ended during the test\n");
        return 1;
    }
    return failed;
}
#else
QTEST_MAIN(TestFirstDay)
#endif
#include "tst_first_day.moc"
