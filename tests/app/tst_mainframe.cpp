// The main window without a database: which commands it offers and enables for each kind of run, its
// menu texts, keys and bars, and that the commands whose owners exist do their work.
#include "db/AppContext.h"
#include "app/admin/CAcquisitionsPrintout.h"
#include "app/frame/CAboutDlg.h"
#include "ui/CCreditsStatic.h"
#include "app/frame/CMainFrame.h"
#include "app/settings/CParamHost.h"
#include "app/startup/CStageTwo.h"
#include "app/startup/CVEY2000App.h"
#include "ui/CVEYPrinter.h"
#include "ui/CVEYPrintPrev.h"
#include "ui/CVEYToolBar.h"
#include "app/startup/IStartupServices.h"
#include "app/frame/MainFrameServices.h"
#include "app/notices/NoticeThreads.h"
#include "tests/support/Mnemonics.h"
#include "tests/support/TestMessageBoxes.h"
#include "ui/ProgramUi.h"
#include "ui/UiHelpers.h"

#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPrinter>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// A run of the program as far as the main window sees it.
struct Run {
    // The data rows fill these fields by position, so their order matters: Run{true, true, false,
    // true, true} is a server with the ADMIN switch, no virtual library, multi-user mode and an
    // administrator. A field inserted in the middle would shift the later values without a
    // compiler error. Values left out keep the defaults given here.
    bool server = false;
    bool adminSwitch = false;
    bool virtualLibrary = false;
    bool multiUser = false;
    bool administrator = false;
    bool repository = false;
    // This flag and the count together choose the enabled stocktaking commands. In the rows of
    // commandMap, open with a count of 3 gives "0110", closed with 2 gives "1001", and closed with
    // 0 gives "1000".
    bool stocktakingOpen = false;
    int stocktakingCount = 0;
};

} // namespace
// The macro specialises a Qt template and has to stand at global scope, so the unnamed namespace
// is closed before it and opened again after it. Without it Run could not be a test data column.
Q_DECLARE_METATYPE(Run)
namespace {

// Every leaf of the menu bar as "menu > submenu > entry", with its action.
void CollectMenu(QMenu* menu, const QString& prefix, QList<QPair<QString, QAction*>>& out)
{
    // Walks depth first. An entry that has a submenu is not recorded itself but lends its text to
    // the paths below it, so an empty submenu leaves no trace in the result.
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        // The text is taken raw, with its ampersands, so expected paths must spell the underlined
        // letters as well, as in "&Inne > Użytkownicy".
        const QString path = prefix + QStringLiteral(" > ") + a->text();
        if (a->menu())
            CollectMenu(a->menu(), path, out);
        else
            out.append({path, a});
    }
}

// The leaves come in the order of the menu bar and then from top to bottom. An entry of the bar
// without a menu is skipped.
QList<QPair<QString, QAction*>> MenuEntries(QMainWindow* w)
{
    QList<QPair<QString, QAction*>> out;
    for (QAction* top : w->menuBar()->actions())
        if (top->menu())
            CollectMenu(top->menu(), top->text(), out);
    return out;
}

// The command number is read from the action's data. The first match in menu order wins, and
// hidden or disabled entries are found too, so null means that the command is not in the menus. An
// entry without a number reads as 0, which makes 0 useless as a search value.
QAction* MenuAction(QMainWindow* w, int command)
{
    for (const auto& e : MenuEntries(w))
        if (e.second->data().toInt() == command)
            return e.second;
    return nullptr;
}

// Searches in the same order as MenuAction, so for one command both describe the same entry. A
// command that is not in the menus gives an empty string.
QString MenuPath(QMainWindow* w, int command)
{
    for (const auto& e : MenuEntries(w))
        if (e.second->data().toInt() == command)
            return e.first;
    return QString();
}

// A separator becomes "|", so the comparison also notices one that is missing, doubled or left
// behind after its button was removed.
QStringList ToolbarTexts(QToolBar* bar)
{
    QStringList texts;
    for (QAction* a : bar->actions())
        texts << (a->isSeparator() ? QStringLiteral("|") : a->iconText());
    return texts;
}

// A view that stands in for a window of daily work.
QWidget* StandInView(const QString& documentName, QStringList* opened)
{
    // The name is logged when the factory makes a view. The length of the list is therefore the
    // number of windows created, and a command that just activates an existing window leaves it
    // unchanged.
    auto* view = new QLabel(documentName);
    if (opened)
        opened->append(documentName);
    return view;
}

} // namespace

// Runs the whole application object in the test process. Each test begins with start(), which
// replaces the previous run, and cleanup() ends the run after the test. Dialogs, library calls and
// views are replaced by hooks on the frame services, on stage two and on the document templates,
// so the tests count calls and look at captions instead of needing data.
class TestMainFrame : public QObject {
    Q_OBJECT
private:
    // One folder for the whole test program, removed with this object. Files that one test leaves
    // here are seen by the next, so tests delete those that would change a later result, such as
    // the module and the catalogue configuration.
    QTemporaryDir m_dir;
    std::unique_ptr<CVEY2000App> m_app;
    // The time that start() hands to stage two. The clock hook reads this member at the moment of
    // the call, so a test that changes it must do so before start() for the start-up to see it.
    QDateTime m_now = QDateTime(QDate(2024, 3, 9), QTime(10, 0));
    // Counts over all runs of the program, since start() does not reset it. A test that checks it
    // sets it to 0 first.
    int m_surveys = 0;

    // Ends the previous run, creates a new application, sets its state and hooks and only then
    // calls InitInstance(), after which the window is picked up. A setting or hook that the
    // start-up needs must therefore go in before that call. Returns null when the start fails or
    // the main window is not a CMainFrame, so callers check the result.
    CMainFrame* start(const Run& run)
    {
        finish();
        m_app = std::make_unique<CVEY2000App>();
        m_app->m_settings.m_bServerMachine = run.server;
        m_app->m_settings.m_bAdminSwitch = run.adminSwitch;
        m_app->m_settings.m_nVirtualLibrary = run.virtualLibrary ? 1 : 0;
        m_app->m_multiUser = run.multiUser;
        m_app->m_isAdmin = run.administrator;
        // A multi-user run is signed in as user 7, the number that userCommands expects back in
        // "PC(7)" and "CA(7)". A single-user run has user 0.
        m_app->m_userId = run.multiUser ? 7 : 0;
        m_app->m_repositoryFlag = run.repository;
        m_app->m_settings.m_bStocktakingOpen = run.stocktakingOpen;
        m_app->m_settings.m_nStocktakingCount = run.stocktakingCount;
        // A Saturday: no notice threads; the survey invitation is counted, not shown.
        CStageTwo& stage = CStageTwo::Make(*m_app);
        stage.m_clock = [this] { return m_now; };
        stage.m_surveyInvitation = [this](QWidget* parent) {
            // Adds 1 when the invitation is given the main window as its parent and that window is
            // already visible, otherwise 0. An invitation that comes too early is thus not counted
            // and noticeThreads fails on it.
            m_surveys += parent == m_app->m_mainWindow && parent->isVisible();
        };
        if (!m_app->InitInstance())
            return nullptr;
        return qobject_cast<CMainFrame*>(m_app->m_mainWindow);
    }

    // Can be called repeatedly: without an application it just resets the services. Where a test
    // has already called ExitInstance() itself, as openingWindows and noticeThreads do, that
    // function runs a second time here and has to tolerate it. The same holds after a failed
    // InitInstance().
    void finish()
    {
        if (m_app)
            m_app->ExitInstance();
        m_app.reset();
        // The services are global and outlive the application. Replacing the whole structure drops
        // the lambdas a test put there, which refer to local variables of that test.
        FrameServices() = MainFrameServices();
    }

    // Finds the stage that start() made for the current application. openingWindows still uses it
    // after ExitInstance(), when the application object exists but its window is gone.
    CStageTwo* stage() { return CStageTwo::Of(m_app.get()); }

private slots:
    void initTestCase()
    {
        // Qt Test calls this once before the first test. Settings and data folders are moved into
        // the temporary folder at this point, before start() creates the first application, so the
        // tests do not touch the user's own configuration.
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (m_dir.path() + "/data").toUtf8());
        QDir().mkpath(m_dir.path() + "/config");
        // A current folder of its own matters because the program looks there for "Katalogi.cfg",
        // and commandMap plants a module there. In the source or build folder a stray file could
        // change the results.
        QDir().mkpath(m_dir.path() + "/cwd");
        QDir::setCurrent(m_dir.path() + "/cwd");
        VeyApp().SetProfilePath(m_dir.path() + "/config/VEYLumetra.ini");
    }

    // Qt Test calls this after each test function and each data row, also when a check failed and
    // returned early. The run is therefore ended even if a test never reached its own finish().
    void cleanup() { finish(); }

    // Which commands the window offers and enables, by the kind of run.
    void commandMap_data()
    {
        // The rows below must supply their values in the order and with the types of these
        // columns. That is why they write out bool, QString and Run values without any names.
        QTest::addColumn<Run>("run");
        QTest::addColumn<bool>("orderingModule");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("administration");  // the "A&dministracja" submenu
        QTest::addColumn<bool>("userManagement");  // "Zarządzaj..." and "Zmień Administratora programu..."
        QTest::addColumn<QString>("passwordText"); // the text of 32932
        QTest::addColumn<bool>("backup");          // 32810 and 32811 enabled
        QTest::addColumn<bool>("backupButton");    // "Archiwizacja" on the text toolbar
        QTest::addColumn<bool>("repository");      // "&Centralne repozytorium"
        QTest::addColumn<QString>("stocktaking");  // enabled of 32872 32873 32874 32884 as 0/1

        const QString lumetra = "VEY Lumetra 2023 (16.00.0008)";
        const QString change = "Zmień hasło...", switchOn = "Włącz tryb wielu użytkowników";
        QTest::newRow("client, single user") << Run{} << false << lumetra << false << false << switchOn << false
                                             << false << false << "1000";
        // Together with the next row this shows that the administration submenu needs both
        // conditions: the ADMIN switch on a client does not bring it, nor does a server without
        // the switch.
        QTest::newRow("client with ADMIN") << Run{false, true} << false << lumetra << false << false << switchOn
                                           << false << false << false << "1000";
        QTest::newRow("server without ADMIN") << Run{true} << false << lumetra << false << false << switchOn << true
                                              << true << false << "1000";
        QTest::newRow("server with ADMIN, administrator")
            << Run{true, true, false, true, true} << false << lumetra << true << true << change << true << true << false
            << "1000";
        // This row and the next separate the two conditions for user management. Multi-user mode
        // without the administrator flag does not show the entries, and the flag without
        // multi-user mode does not either. The text of 32932 follows the mode alone.
        QTest::newRow("multi-user, not administrator")
            << Run{true, false, false, true, false} << false << lumetra << false << false << change << true << true
            << false << "1000";
        QTest::newRow("administrator flag without multi-user mode")
            << Run{false, false, false, false, true} << false << lumetra << false << false << switchOn << false
            << false << false << "1000";
        QTest::newRow("virtual library") << Run{true, false, true} << false
                                         << "Aplikacja wirtualnej biblioteki (16.00.0008)" << false << false
                                         << switchOn << true << true << false << "1000";
        QTest::newRow("repository and ordering module")
            << Run{false, false, false, false, false, true} << true << lumetra << false << false << switchOn << false
            << false << true << "1000";
        // With a stocktaking open, starting one (32872) and undoing the last closing (32884) are
        // disabled, while 32873 and 32874 are enabled, hence "0110". In the next row two records
        // are kept but none is open, and the string turns into "1001".
        QTest::newRow("stocktaking open") << Run{false, false, false, false, false, false, true, 3} << false << lumetra
                                          << false << false << switchOn << false << false << false << "0110";
        QTest::newRow("stocktaking closed, records kept")
            << Run{false, false, false, false, false, false, false, 2} << false << lumetra << false << false << switchOn
            << false << false << false << "1001";
    }

    void commandMap()
    {
        QFETCH(Run, run);
        QFETCH(bool, orderingModule);
        QFETCH(QString, caption);
        QFETCH(bool, administration);
        QFETCH(bool, userManagement);
        QFETCH(QString, passwordText);
        QFETCH(bool, backup);
        QFETCH(bool, backupButton);
        QFETCH(bool, repository);
        QFETCH(QString, stocktaking);

        // The module is looked for in the program's folder; one in the current folder does not count.
        const QString program = m_dir.path() + "/program";
        // Must be set before the path is asked for and stay set during start(), so that the
        // program looks for its module in the temporary folder and not beside the test program.
        qputenv("VEY_PROGRAM_DIR", program.toUtf8());
        const QString module = CVEY2000App::OrderingModulePath();
        QCOMPARE(module, program + "/modules/veyzam.so");
        const QString planted = QDir::current().filePath("modules/veyzam.so");
        // An empty file is planted in the current folder for each row. In the rows without an
        // ordering module it is the only such file, so the entry 32935 would show up if the
        // current folder were searched.
        QDir().mkpath(QFileInfo(planted).path());
        QVERIFY(QFile(planted).open(QIODevice::WriteOnly));
        // The folder is shared by the rows, so a module left by an earlier one is removed before
        // this row decides whether it wants one.
        QFile::remove(module);
        if (orderingModule) {
            QDir().mkpath(QFileInfo(module).path());
            QFile f(module);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        CMainFrame* frame = start(run);
        // The files and the variable are taken away before the checks begin. A failed check
        // returns from the function at once and would otherwise leave them to the following rows.
        // It also means that the menu must have been decided during start().
        QFile::remove(module);
        QFile::remove(planted);
        qunsetenv("VEY_PROGRAM_DIR");
        QVERIFY(frame);
        QVERIFY(frame->isVisible());
        QCOMPARE(frame->windowTitle(), caption);

        bool adminMenu = false;
        // The submenu has no entry of its own in the list, so it is recognised by a leaf whose
        // path begins with it.
        for (const auto& e : MenuEntries(frame))
            adminMenu = adminMenu || e.first.startsWith("&Inne > A&dministracja");
        QCOMPARE(adminMenu, administration);
        for (int c : {32913, 32939, 32914, 32937})
            QCOMPARE(MenuAction(frame, c) != nullptr, administration);
        QCOMPARE(MenuAction(frame, 32931) != nullptr, userManagement);
        QCOMPARE(MenuAction(frame, 32933) != nullptr, userManagement);
        QAction* password = MenuAction(frame, 32932);
        QVERIFY(password);
        QCOMPARE(password->text(), passwordText);
        QCOMPARE(MenuPath(frame, 32932), "&Inne > Użytkownicy > " + passwordText);
        QCOMPARE(MenuAction(frame, 32938) != nullptr, repository);
        QCOMPARE(MenuAction(frame, 32935) != nullptr, orderingModule);

        // Brings the enabled states up to date by a direct call, so the checks do not depend on
        // when the program would next do it by itself.
        frame->UpdateCommandStates();
        QCOMPARE(MenuAction(frame, 32810)->isEnabled(), backup);
        QCOMPARE(MenuAction(frame, 32811)->isEnabled(), backup);
        // One digit for each command in the order 32872, 32873, 32874, 32884, so a failure shows
        // all four states at once.
        QString states;
        for (int c : {32872, 32873, 32874, 32884})
            states += MenuAction(frame, c)->isEnabled() ? '1' : '0';
        QCOMPARE(states, stocktaking);

        // On a client the archiving button goes with the separator after it.
        const QStringList buttons =
            backupButton ? QStringList{"Czytelnicy", "|", "Katalogi", "Wyszukiwanie", "Zestawienia", "|", "Nowy opis",
                                       "Ks. inwent.", "|", "Archiwizacja", "|", "Podręcznik"}
                         : QStringList{"Czytelnicy", "|", "Katalogi", "Wyszukiwanie", "Zestawienia", "|", "Nowy opis",
                                       "Ks. inwent.", "|", "Podręcznik"};
        QCOMPARE(ToolbarTexts(frame->TextToolBar()), buttons);

        // A stocktaking closed by a command changes what is enabled at the next update.
        m_app->m_settings.m_bStocktakingOpen = !run.stocktakingOpen;
        frame->UpdateCommandStates();
        // The flag was just inverted, and 32872 is enabled while no stocktaking is open, so its
        // new state equals the old flag. In the row "stocktaking open" the old value is true, the
        // setting is now false and the command becomes enabled.
        QCOMPARE(MenuAction(frame, 32872)->isEnabled(), run.stocktakingOpen);
    }

    // The menus' texts, keys and prompts, and what the keys run.
    void menusAndKeys()
    {
        // A server is needed for the keys tested below: on a client 32810 is disabled, as
        // commandMap shows, and F8 would not run it.
        CMainFrame* frame = start(Run{true});
        QVERIFY(frame);
        // An empty key means that the entry has no shortcut, and an empty prompt that it has no
        // status text. Both are compared, so a key or prompt added by accident is noticed too.
        struct Row {
            int command;
            QString path;
            QString key;
            QString prompt;
        };
        const QList<Row> rows{
            {32786, "&Udostępnianie > &Lista czytelników", "F2", "Lista czytelników"},
            {32908, "&Udostępnianie > &Statystyka > Odwiedziny w czytelni", "", "Odwiedziny w czytelni"},
            {57665, "&Udostępnianie > &Wyjście", "", ""},
            {32772, "Po&szukiwania > &Katalogi", "F3", "Katalogi"},
            {32820, "Po&szukiwania > &Wyszukiwanie...", "F4", "Wyszukiwanie swobodne"},
            {32773, "Po&szukiwania > &Zestawienia", "F5", "Zestawienia bibliograficzne"},
            {32911, "&Opracowanie > Słowniki > Słownik oznaczeń odpowiedzialności", "", "Słownik oznaczeń odpowiedzialności"},
            {32835, "&Opracowanie > &Statystyki > Ilość opisów", "", ""},
            {32819, "&Gromadzenie > &Księgi inwentarzowe", "F7", "Prezentacja księgi inwentarzowej"},
            {32884, "&Gromadzenie > &Skontrum > Zaa&wansowane > Anulowanie zamknięcia ostatniego skontrum", "", ""},
            {32810, "&Inne > &Archiwizacja > &Składowanie danych", "F8",
             "Składowanie kopii zapasowej bazy danych na dyskietkach"},
            {32891, "&Inne > &Bank opisów > &Opisy BZCZ > &Skasowanie wszystkich opisów BZCZ", "",
             "Fizyczne skasowanie wszystkich opisów kartotekowych z banku opisów"},
            {32781, "&Inne > &Ustawienia...", "", "Konfiguracja programu"},
            {32782, "&Pomoc > Spis treści i indeks", "F1", "Podręcznik programu VEY Lumetra"},
            {57664, "&Pomoc > &VEY Lumetra - informacje", "", ""},
        };
        for (const Row& r : rows) {
            QCOMPARE(MenuPath(frame, r.command), r.path);
            QAction* a = MenuAction(frame, r.command);
            // The portable form keeps the key names the same whatever the language of the system.
            QCOMPARE(a->shortcut().toString(QKeySequence::PortableText), r.key);
            QCOMPARE(a->statusTip(), r.prompt);
        }
        QStringList tops;
        for (QAction* a : frame->menuBar()->actions())
            tops << a->text();
        QCOMPARE(tops, QStringList({"&Udostępnianie", "Po&szukiwania", "&Opracowanie", "&Gromadzenie", "&Inne", "&Pomoc"}));
        // "A&dministracja" would be the sixth entry of "&Inne".
        QMenu* other = frame->menuBar()->actions().at(4)->menu();
        QCOMPARE(other->actions().at(4)->text(), QString("&Promocja"));
        QCOMPARE(other->actions().at(5)->text(), QString("Użytkownicy"));

        // Commands outside the menu: new description and print.
        QCOMPARE(frame->Action(32787)->shortcut(), QKeySequence(Qt::Key_F6));
        QCOMPARE(frame->Action(32787)->statusTip(), QString("Tworzenie nowego opisu bibliograficznego"));
        QCOMPARE(frame->Action(57607)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));

        // The keys reach their commands.
        QStringList ran;
        // From here the hooks write a word into one common list. Its order at the end shows that
        // each key reached its own command, once and in turn.
        FrameServices().openReadersList = [&] { ran << "readers"; };
        FrameServices().chooseDocumentType = [&](int&, int&, int&) {
            // The command gets false as the dialog's answer, so the editor is not started and the
            // key leaves just this word.
            ran << "type";
            return false;
        };
        struct Backup : IStartupServices {
            QStringList* ran;
            bool RunBackup(CArchiveParams&, QWidget*) override
            {
                *ran << "backup";
                return false;
            }
        } backup;
        backup.ran = &ran;
        // A pointer to a local object is registered, so it has to be withdrawn again before the
        // function ends. This happens right after the last key and before the checks, which may
        // return early.
        SetStartupServices(&backup);
        FrameServices().printDocument = [&] { ran << "print"; };
        QStringList opened;
        // With this factory F3 opens a plain label instead of the real catalogue view. Its
        // document name goes into a separate list, which is why F3 does not appear among the
        // words.
        stage()->Template(DOC_CATALOGUE)->SetFactory([&](const QString& d) { return StandInView(d, &opened); });
        frame->activateWindow();
        // Shortcuts are delivered to the active window. Without waiting for the activation the key
        // clicks could be lost.
        QVERIFY(QTest::qWaitForWindowActive(frame));
        for (Qt::Key k : {Qt::Key_F2, Qt::Key_F6, Qt::Key_F8, Qt::Key_F3})
            QTest::keyClick(frame, k);
        QTest::keyClick(frame, Qt::Key_P, Qt::ControlModifier);
        SetStartupServices(nullptr);
        QCOMPARE(ran, QStringList({"readers", "type", "backup", "print"}));
        // One window was created, and its document name is empty because no "Katalogi.cfg" lies in
        // the current folder. openingWindows tests the case with the file.
        QCOMPARE(opened, QStringList({""}));
        QCOMPARE(frame->MdiArea()->subWindowList().size(), 1);
        QCOMPARE(frame->MdiArea()->activeSubWindow()->windowTitle(), QString("Katalog"));
        QCOMPARE(frame->windowTitle(), QString("VEY Lumetra 2023 (16.00.0008) - Katalog"));
    }

    // Within one menu, and on the menu bar, no two entries share their underlined letter: Alt and the
    // letter reach one entry, never the first of two. The administrator's entries are shown too. (The
    // windows' own letters against the menu bar's: tst_app_first_day, windowsLaidOut.)
    void menuLettersUnique()
    {
        CMainFrame* frame = start(Run{true});
        QVERIFY(frame);
        QStringList clashes;
        // The function calls itself for submenus, so it is held in a std::function variable that
        // its own body can name. Each level gathers its own list of texts, because letters need to
        // differ among the entries of one menu and may repeat in another.
        std::function<void(QMenu*, const QString&)> check = [&](QMenu* menu, const QString& path) {
            QStringList texts;
            for (QAction* a : menu->actions()) {
                if (a->isSeparator() || !a->isVisible())
                    continue;
                texts << a->text();
                if (a->menu())
                    check(a->menu(), path + QStringLiteral(" > ") + a->text());
            }
            clashes << Mnemonics::Clashes(path, texts);
        };
        QStringList bar;
        for (QAction* top : frame->menuBar()->actions()) {
            if (!top->isVisible())
                continue;
            bar << top->text();
            if (top->menu())
                check(top->menu(), top->text());
        }
        clashes << Mnemonics::Clashes(QStringLiteral("menu bar"), bar);
        // The clashes of all the menus are gathered first and checked once, so a failure names
        // every clash found and not just the first.
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join(QLatin1Char('\n'))));
        // There must be as many letters on the bar as visible entries. This is a separate demand
        // from the clash check, which compares the letters with each other.
        QCOMPARE(Mnemonics::MenuBarLetters(frame->menuBar()).size(), bar.size());
        QCOMPARE(MenuPath(frame, CMD_IMPORT_INTERNET), QString("&Inne > &Import > Import danych z i&nternetu..."));
    }

    // Bars: the toolbars' titles and buttons, the drop-down menus, the status bar's panes, the work area.
    void bars()
    {
        CMainFrame* frame = start(Run{true});
        QVERIFY(frame);
        CVEYToolBar* text = frame->TextToolBar();
        QCOMPARE(text->windowTitle(), QString("Narzędzia"));
        QCOMPARE(text->iconSize(), QSize(48, 48));
        QCOMPARE(frame->LinkToolBar()->windowTitle(), QString("Vey Duv+"));
        QCOMPARE(ToolbarTexts(frame->LinkToolBar()), QStringList({"Przejdź do VEY DUV+"}));
        QCOMPARE(frame->toolBarArea(text), Qt::TopToolBarArea);
        QCOMPARE(frame->toolBarArea(frame->LinkToolBar()), Qt::TopToolBarArea);
        // No break before the link bar means that both bars share one row. The height of the work
        // area below therefore subtracts the height of one bar.
        QVERIFY(!frame->toolBarBreak(frame->LinkToolBar()));

        // Drop-down buttons and their menus.
        const QHash<QString, QStringList> dropDowns{{"Katalogi", {"Katalog", "Katalog banku"}},
                                                   {"Zestawienia", {"Zestawienia", "Zestawienia banku"}}};
        QAction* newDescription = nullptr;
        for (QAction* a : text->actions()) {
            // A separator's widget is not a QToolButton, so the cast gives null and the loop skips
            // it.
            auto* button = qobject_cast<QToolButton*>(text->widgetForAction(a));
            if (!button)
                continue;
            // The three buttons with a menu must be split buttons, where a click runs the command
            // and the arrow opens the menu. The others must not have the arrow.
            const bool dropDown = dropDowns.contains(a->iconText()) || a->iconText() == "Nowy opis";
            QCOMPARE(button->popupMode() == QToolButton::MenuButtonPopup, dropDown);
            if (dropDowns.contains(a->iconText())) {
                QStringList items;
                for (QAction* i : a->menu()->actions())
                    items << i->text();
                QCOMPARE(items, dropDowns.value(a->iconText()));
            }
            if (a->iconText() == "Nowy opis")
                newDescription = a;
            if (a->iconText() == "Nowy opis")
                QCOMPARE(a->toolTip(), QString("Nowy opis"));
        }
        QVERIFY(newDescription);
        QStringList kinds;
        for (QAction* k : newDescription->menu()->actions())
            kinds << k->text();
        QCOMPARE(kinds, QStringList({"Książka", "Dokument dźwiękowy", "Dokument filmowy", "Dokument elektroniczny",
                                     "Druk muzyczny", "Dokument kartograficzny", "Kartoteka", "Czasopismo"}));
        // Every entry of the new-description menu starts the editor with its type and variant.
        QList<QPair<int, int>> created;
        FrameServices().createNewDescription = [&](int t, int v) { created.append({t, v}); };
        // An entry with a submenu of variants does nothing useful by itself, so the last variant
        // in it is triggered. An entry without one is triggered directly.
        for (QAction* k : newDescription->menu()->actions())
            if (k->menu())
                k->menu()->actions().last()->trigger();
            else
                k->trigger();
        // The pairs are type and variant in the order of the menu, which is not the order of the
        // type numbers: "Dokument kartograficzny" stands sixth and has type 8, followed by
        // "Kartoteka" with 6 and "Czasopismo" with 7. The second number is that of the last
        // variant, for example 4 for "Kartoteka", and 0 for "Czasopismo".
        QCOMPARE(created, (QList<QPair<int, int>>{{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {8, 2}, {6, 4}, {7, 0}}));

        // Status bar panes.
        QStringList panes;
        // Panes are recognised by the "pane_" prefix of their object names, so other labels on the
        // status bar do not count. Cutting five characters leaves the name that is compared.
        for (QLabel* l : frame->statusBar()->findChildren<QLabel*>())
            if (l->objectName().startsWith("pane_"))
                panes << l->objectName().mid(5);
        QCOMPARE(panes, QStringList({"SQL", "CAP", "NUM", "SCRL"}));
        QLabel* sql = frame->statusBar()->findChild<QLabel*>("pane_SQL");
        QVERIFY(!sql->isEnabled());
        QVERIFY(sql->text().isEmpty());

        // The work area, as other windows ask for it.
        frame->resize(1000, 700);
        // A resize may take effect later, so the test waits for the height and then lets the
        // layout settle before it measures.
        QTRY_COMPARE(frame->height(), 700);
        QCoreApplication::processEvents();
        // The rectangle is given relative to the work area itself, hence the corner at 0,0. Its
        // height is what remains of the window after the menu bar, the row of toolbars and the
        // status bar.
        const QRect area = GetMainClientRect();
        QCOMPARE(area.topLeft(), QPoint(0, 0));
        QCOMPARE(area.width(), frame->width());
        QCOMPARE(area.height(), frame->height() - frame->menuBar()->height() - text->height() - frame->statusBar()->height());
        text->hide();
        // Hiding the text toolbar gives its height back at once, without any events being
        // processed in between. The link bar is not hidden here and still takes no part in the
        // sum.
        QCOMPARE(GetMainClientRect().height(), frame->height() - frame->menuBar()->height() - frame->statusBar()->height());
    }

    // The subsystems' windows are reachable from the menus: their templates have views after stage two.
    void subsystemWindowsHaveViews()
    {
        QVERIFY(start(Run{}));
        // The templates are asked whether they have a view but none is opened. On a failure the
        // message names the view class that is missing.
        for (DocKind k : {DOC_SERIES, DOC_PUBLISHERS, DOC_PLACES, DOC_RESPONSIBILITY, DOC_PERSONAL_HEADINGS, DOC_SUBJECT_HEADINGS,
                          DOC_STATEMENTS, DOC_BANK_STATEMENTS, DOC_INVENTORY_BOOKS, DOC_WITHDRAWALS, DOC_ACCESSIONS})
            QVERIFY2(stage()->Template(k)->CanOpen(), qPrintable(stage()->Template(k)->ViewClass()));
        // The commands and settings-sheet hooks the built subsystems serve.
        QVERIFY(bool(FrameServices().promotion));
        // Converting a hook to bool asks whether a function has been put in it. Nothing is called,
        // so no dialog appears.
        QVERIFY(bool(SettingsHost().reloadCirculationLists));
        QVERIFY(bool(SettingsHost().generateReaderPasswords));
        QVERIFY(bool(SettingsHost().runQuickArchiveFilesDialog));
        QVERIFY(bool(SettingsHost().chooseQuickArchiveFolder));
        QVERIFY(bool(SettingsHost().runInventoryBookDialog));
        QVERIFY(bool(AcquisitionsRangeDialog()));
        finish();
    }

    // The description lists (32788), the free-text search (32820) and the copy barcodes (32818) open their
    // windows; the barcodes window opens once and titles the main window "Kody kreskowe".
    void catalogueWorkWindows()
    {
        CMainFrame* frame = start(Run{});
        QVERIFY(frame);
        for (DocKind k : {DOC_DESCRIPTION_LISTS, DOC_FREE_SEARCH, DOC_BARCODE_LABELS})
            QVERIFY2(stage()->Template(k)->CanOpen(), qPrintable(stage()->Template(k)->ViewClass()));
        QVERIFY(bool(FrameServices().openBarcodeLabels));
        QStringList opened;
        auto factory = [&](const QString& d) { return StandInView(d, &opened); };
        for (DocKind k : {DOC_DESCRIPTION_LISTS, DOC_FREE_SEARCH, DOC_BARCODE_LABELS})
            stage()->Template(k)->SetFactory(factory);
        QMdiArea* mdi = frame->MdiArea();
        // The same command twice in a row: the second call must find the open document, so the
        // template still holds one afterwards.
        frame->OnCommand(32818);
        frame->OnCommand(32818);
        QCOMPARE(stage()->Template(DOC_BARCODE_LABELS)->OpenDocuments().size(), 1);
        frame->OnCommand(32788);
        frame->OnCommand(32820);
        // One window from each of the three commands. The repeated 32818 did not add a fourth.
        QCOMPARE(mdi->subWindowList().size(), 3);
        // Ending the run here closes the windows while the factory and the list it writes to still
        // exist. The later cleanup() then finds no application and just resets the services.
        finish();
    }

    // Every window shows the program's icon: the main window, the windows of the document templates and
    // a window put in the work area without an icon of its own, as the circulation lists are.
    void windowIcons()
    {
        // The test has the main function of QTEST_MAIN and not the program's own, so the
        // program-wide preparation is called by hand, before the main window is created.
        ProgramUi::Prepare();
        CMainFrame* frame = start(Run{});
        QVERIFY(frame);
        QStringList opened;
        auto factory = [&](const QString& d) { return StandInView(d, &opened); };
        for (DocKind k : {DOC_CATALOGUE, DOC_STATEMENTS})
            stage()->Template(k)->SetFactory(factory);
        frame->OnCommand(32772);
        frame->OnCommand(32773);
        // A bare widget with no icon set. The work area wraps it in a sub-window and takes
        // ownership of it.
        frame->MdiArea()->addSubWindow(new QWidget)->show();
        QCOMPARE(frame->MdiArea()->subWindowList().size(), 3);
        // QIcon objects cannot be compared with each other, so the icons are drawn at 32 pixels
        // and the images are compared.
        const QImage program = ProgramUi::ProgramIcon().pixmap(32).toImage();
        QCOMPARE(frame->windowIcon().pixmap(32).toImage(), program);
        for (QMdiSubWindow* w : frame->MdiArea()->subWindowList())
            QCOMPARE(w->windowIcon().pixmap(32).toImage(), program);
        finish();
    }

    // Opening windows of daily work: open or activate, open once, the copies' move, the withdrawals.
    void openingWindows()
    {
        CMainFrame* frame = start(Run{});
        QVERIFY(frame);
        QMdiArea* mdi = frame->MdiArea();
        // Kinds without a window do nothing visible.
        for (int c : {32877, 32873})
            frame->OnCommand(c);
        QCOMPARE(mdi->subWindowList().size(), 0);
        QCOMPARE(frame->windowTitle(), frame->BaseTitle());

        QStringList opened;
        auto factory = [&](const QString& d) { return StandInView(d, &opened); };
        for (DocKind k : {DOC_CATALOGUE, DOC_STATEMENTS, DOC_WITHDRAWALS, DOC_INVENTORY_BOOKS})
            stage()->Template(k)->SetFactory(factory);

        // "Katalogi" twice: opened once, then activated.
        frame->OnCommand(32772);
        // Opening a second window takes the activation away from the catalogue. Command 32886 then
        // has to bring the catalogue back, which the active title and the unchanged count of two
        // windows prove together.
        frame->OnCommand(32819);
        QCOMPARE(mdi->activeSubWindow()->windowTitle(), QString("Księgi inwentarzowe - egzemplarze"));
        frame->OnCommand(32886);
        QCOMPARE(mdi->subWindowList().size(), 2);
        QCOMPARE(mdi->activeSubWindow()->windowTitle(), QString("Katalog"));
        // "Zestawienia" twice: opened once, then nothing.
        frame->OnCommand(32773);
        frame->OnCommand(32888);
        QCOMPARE(mdi->activeSubWindow()->windowTitle(), QString("Zestawienia biblioteczne"));
        frame->OnCommand(32814);
        QCOMPARE(mdi->activeSubWindow()->windowTitle(), QString("Księga inwentarzowa - ubytki"));
        frame->OnCommand(32814);
        QCOMPARE(mdi->subWindowList().size(), 4);
        // Four windows were created by seven commands, listed in order of creation: catalogue,
        // inventory books, statements, withdrawals. The inventory books are opened with the
        // document name "ZASOB", the others with an empty one.
        QCOMPARE(opened, QStringList({"", "ZASOB", "", ""}));

        // A catalogue configuration file in the current folder is passed as the document name.
        QFile cfg(QDir::current().filePath("Katalogi.cfg"));
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        cfg.close();
        // The open catalogue has to go first. Otherwise the command would just activate it and the
        // document name would not be formed again.
        stage()->Template(DOC_CATALOGUE)->CloseAllDocuments();
        frame->OnCommand(32772);
        QCOMPARE(opened.last(), QString("Katalogi.cfg"));
        // The file would change the document name in every later test that opens the catalogue, so
        // it is removed at once.
        QFile::remove(cfg.fileName());

        // Moving copies: the catalogue in its moving mode, once; a second request activates it.
        frame->MoveCopies();
        // The moving mode is told to the view by the document name "1". The window also has its
        // own caption, which sets it apart from the ordinary catalogue.
        QCOMPARE(opened.last(), QString("1"));
        QCOMPARE(mdi->activeSubWindow()->windowTitle(), QString("Katalog - przeniesienie zasobów"));
        QMdiSubWindow* moving = mdi->activeSubWindow();
        frame->OnCommand(32773);
        // Another window is made active first. Without this the last check would pass even if the
        // second request did nothing.
        mdi->setActiveSubWindow(mdi->subWindowList().first());
        const int count = int(opened.size());
        frame->MoveCopies();
        QCOMPARE(int(opened.size()), count);
        QCOMPARE(mdi->activeSubWindow(), moving);

        // The exit closes every window of the templates.
        m_app->ExitInstance();
        // ExitInstance() is called directly and not through finish(), so the application object
        // survives and can be asked: the main window pointer is cleared and the template can no
        // longer be found.
        QVERIFY(!m_app->m_mainWindow);
        QVERIFY(!stage()->Template(DOC_CATALOGUE));
    }

    // Stocktaking commands that carry their own steps.
    void stocktaking_data()
    {
        // The number that the reopening hook returns. 0 opens the window, 1 to 3 each have a
        // message that repeats the number in brackets, and another value such as 9 ends without
        // window or message.
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("window");
        QTest::newRow("reopened") << 0 << "" << true;
        QTest::newRow("failed") << 1 << "Błąd operacji przywrócenia skontrum. (1)" << false;
        QTest::newRow("none") << 2 << "Brak skontrum w bazie. (2)" << false;
        QTest::newRow("already open") << 3 << "W bazie jest już otwarte skontrum. (3)" << false;
        QTest::newRow("other") << 9 << "" << false;
    }

    void stocktaking()
    {
        QFETCH(int, result);
        QFETCH(QString, message);
        QFETCH(bool, window);
        // One closed record and no open stocktaking, the state in which 32884 is enabled.
        CMainFrame* frame = start(Run{false, false, false, false, false, false, false, 1});
        QVERIFY(frame);
        QStringList opened;
        stage()->Template(DOC_STOCKTAKING)->SetFactory([&](const QString& d) { return StandInView(d, &opened); });
        int calls = 0;
        FrameServices().reopenLastStocktaking = [&] {
            ++calls;
            return result;
        };
        TestMessageBoxes boxes;
        // The first pass answers No: the question is shown, but the hook must not be called. The
        // second pass answers Yes and goes on to the result of the row.
        boxes.queueAnswer(Vey::IDNO);
        frame->OnCommand(32884);
        QCOMPARE(calls, 0);
        QCOMPARE(boxes.texts(), QStringList({"Uwaga!\n\nCzy otworzyć ostatnie zamknięte skontrum?"}));
        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        frame->OnCommand(32884);
        QCOMPARE(calls, 1);
        // The first box is the question itself, so a row with a message ends with two boxes and
        // one without ends with one.
        QCOMPARE(boxes.count(), message.isEmpty() ? 1 : 2);
        if (!message.isEmpty()) {
            QCOMPARE(boxes.texts().last(), message);
            QVERIFY(boxes.shown().last().flags & Vey::MB_ICONERROR);
        }
        // A reopened stocktaking gets the document name "0". The start further down gives an empty
        // name, and the window's caption differs accordingly.
        QCOMPARE(opened, window ? QStringList({"0"}) : QStringList());
        QCOMPARE(m_app->m_settings.m_bStocktakingOpen, window ? 1 : 0);
        if (window) {
            QCOMPARE(frame->MdiArea()->activeSubWindow()->windowTitle(), QString("Inwentaryzacja"));
            // The test does not call UpdateCommandStates() here, so the command itself must have
            // refreshed the states after setting the flag.
            QVERIFY(!frame->Action(32884)->isEnabled());
            QVERIFY(frame->Action(32874)->isEnabled());
        }

        // The start dialog's OK opens the window with the start's caption.
        if (result == 2) {
            // Done in one row that opened no window: the list is still empty and the flag still 0,
            // so what is checked next comes from the start alone.
            FrameServices().startStocktaking = [] { return true; };
            frame->OnCommand(32872);
            QCOMPARE(opened, QStringList({""}));
            QCOMPARE(frame->MdiArea()->activeSubWindow()->windowTitle(), QString("Rozpoczęcie skontrum"));
            QCOMPARE(m_app->m_settings.m_bStocktakingOpen, 1);
        }
    }

    // The new-description command: the type dialog decides the way.
    void newDescription()
    {
        CMainFrame* frame = start(Run{});
        QVERIFY(frame);
        // The hook below captures this by reference, so changing it before the next command
        // changes the answer of the dialog. In this test 0 goes straight to the editor, 1 searches
        // the internet, and 5 is unknown and gives the error message.
        int way = 0;
        QList<QPair<int, int>> created;
        FrameServices().chooseDocumentType = [&](int& w, int& t, int& v) {
            w = way;
            t = 4;
            v = 2;
            return true;
        };
        FrameServices().createNewDescription = [&](int t, int v) { created.append({t, v}); };
        TestMessageBoxes boxes;
        frame->OnCommand(32787);
        QCOMPARE(created, (QList<QPair<int, int>>{{4, 2}}));
        way = 5;
        frame->OnCommand(32787);
        QCOMPARE(boxes.texts(), QStringList({"Błędny sposób tworzenia"}));

        // From the internet: the search's title goes to the results window, which gets the search.
        way = 1;
        QStringList opened;
        stage()->Template(DOC_Z3950_RESULTS)->SetFactory([&](const QString& d) { return StandInView(d, &opened); });
        // The search fills in a title and a value of any type. The title must become the caption
        // of the results window, and the value must arrive unchanged in applyZ3950Search, so the
        // frame does not need to know what it contains.
        FrameServices().searchZ3950ForNew = [](QString& title, QVariant& search) {
            title = "Szukanie w Biblioteka Narodowa";
            search = QStringLiteral("ti=Lalka");
            return true;
        };
        QVariant handed;
        FrameServices().applyZ3950Search = [&](QWidget*, const QVariant& s) { handed = s; };
        frame->OnCommand(32787);
        QCOMPARE(opened, QStringList({""}));
        QCOMPARE(handed.toString(), QString("ti=Lalka"));
        QCOMPARE(frame->MdiArea()->activeSubWindow()->windowTitle(), QString("Szukanie w Biblioteka Narodowa"));
    }

    // The About box opens from its menu entry with the versions of the run and expands on a click.
    void aboutBox()
    {
        CMainFrame* frame = start(Run{});
        QVERIFY(frame);
        // Set after the start, so the box has to read the versions when it is opened and not
        // earlier.
        m_app->m_dbVersionText = "2.27";
        m_app->m_serverVersion = "PostgreSQL 15.8";
        bool shown = false;
        // Takes the place of the blocking dialog call. The dialog is shown and examined inside the
        // hook, and the returned number is what the caller gets as the dialog's result.
        stage()->m_runDialog = [&](QDialog& d) {
            auto* about = qobject_cast<CAboutDlg*>(&d);
            // Another dialog is turned away without setting the flag, so the check after the
            // trigger fails instead of passing unnoticed.
            if (!about)
                return int(QDialog::Rejected);
            shown = true;
            d.show();
            // The check macros leave the function with a plain return when they fail, which is not
            // allowed in a lambda that returns int. This inner lambda returns nothing and takes
            // that return, so the outer one can still give its result.
            [&] {
                QCOMPARE(d.windowTitle(), QString("VEY Lumetra"));
                QCOMPARE(about->m_programVersion->text(), QString("16.00.0008"));
                QCOMPARE(about->m_databaseVersion->text(), QString("2.27"));
                QCOMPARE(about->m_sqlVersion->text(), QString("PostgreSQL 15.8"));
                QVERIFY(about->m_strip1625->isVisible());
                QVERIFY(!about->m_strip1624->isVisible());
                const int height = d.height();
                QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(5, 5));
                QVERIFY(about->IsExpanded());
                QCOMPARE(d.height(), height + 20);
                QVERIFY(about->m_strip1624->isVisible());
                // The box grows by 20 and the strip of 16 starts 18 above the new lower edge. That
                // leaves 2 pixels free above the strip and 2 below it inside the added band.
                QCOMPARE(about->m_strip1624->geometry(), QRect(0, d.height() - 18, d.width(), 16));
                QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(5, 5));
                QVERIFY(!about->IsExpanded());
                QCOMPARE(d.height(), height);
                QVERIFY(!about->m_strip1624->isVisible());
            }();
            return int(QDialog::Accepted);
        };
        MenuAction(frame, 57664)->trigger();
        QVERIFY(shown);
    }

    // The user commands go to the login library; a finished change restarts the program.
    void userCommands_data()
    {
        QTest::addColumn<bool>("multiUser");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("mu");
        QTest::addColumn<bool>("answer"); // of PC, CA and WM
        QTest::addColumn<QString>("calls");
        QTest::addColumn<int>("restarts");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("management ends with the mode off") << true << 32931 << 2 << false << "MU" << 1 << QStringList();
        QTest::newRow("management closed") << true << 32931 << 1 << false << "MU" << 0 << QStringList();
        QTest::newRow("users not read") << true << 32931 << 0 << false << "MU" << 0 << QStringList();
        QTest::newRow("password change") << true << 32932 << 1 << true << "PC(7)" << 0 << QStringList();
        QTest::newRow("password not changed") << true << 32932 << 1 << false << "PC(7)" << 0 << QStringList();
        // The same command 32932 has two meanings: in single-user mode it goes to WM and a success
        // restarts the program, while in multi-user mode it goes to PC with the user's number and
        // never restarts here.
        QTest::newRow("multi-user mode switched on") << false << 32932 << 1 << true << "WM" << 1 << QStringList();
        QTest::newRow("multi-user mode refused")
            << false << 32932 << 1 << false << "WM" << 0
            << QStringList{"Tryb wielu użytkowników nie został włączony!"};
        QTest::newRow("administrator handed on") << true << 32933 << 1 << true << "CA(7)" << 1
                                                 << QStringList{"Program zostanie ponownie uruchomiony."};
        QTest::newRow("administrator kept") << true << 32933 << 1 << false << "CA(7)" << 0 << QStringList();
    }

    void userCommands()
    {
        QFETCH(bool, multiUser);
        QFETCH(int, command);
        QFETCH(int, mu);
        QFETCH(bool, answer);
        QFETCH(QString, calls);
        QFETCH(int, restarts);
        QFETCH(QStringList, messages);

        // The administrator flag is set in each row, because 32931 and 32933 are in the menu only
        // for an administrator in multi-user mode. Without it MenuAction would give null.
        CMainFrame* frame = start(Run{true, false, false, multiUser, true});
        QVERIFY(frame);
        QVERIFY(m_app->m_login.Load(QStringLiteral(STANDIN_PATH)));
        // The symbol is an untyped address, so the signature written here must match the library's
        // function exactly. The compiler cannot check it.
        auto set = reinterpret_cast<void (*)(int, bool, bool, bool)>(m_app->m_login.Symbol("StandinSet"));
        auto made = reinterpret_cast<const char* (*)()>(m_app->m_login.Symbol("StandinCalls"));
        QVERIFY(set && made);
        set(mu, answer, answer, answer);
        int restarted = 0;
        // Counts the restarts instead of carrying them out, since a real one would end the test
        // program.
        VeyApp().m_restart = [&] { ++restarted; };
        TestMessageBoxes boxes;
        MenuAction(frame, command)->trigger();
        // The log is compared as a whole, so an additional call to the library would be noticed as
        // well as a missing one.
        QCOMPARE(QString::fromLatin1(made()), calls);
        QCOMPARE(restarted, restarts);
        QCOMPARE(boxes.texts(), messages);
    }

    void userCommandsWithoutLibrary()
    {
        CMainFrame* frame = start(Run{true, false, false, true, true});
        QVERIFY(frame);
        TestMessageBoxes boxes;
        // No library is loaded in this run. Each of the three commands has to report that for
        // itself, so the same message appears three times.
        for (int c : {32931, 32932, 32933})
            frame->OnCommand(c);
        QCOMPARE(boxes.texts(), QStringList(3, "Bład podczas ładowania biblioteki \"atvey.dll\"!"));
        QVERIFY(boxes.shown().first().flags & Vey::MB_ICONERROR);
    }

    // The print command: the frame's own printout, a window's registered printout, else the lending desk.
    void printRouting()
    {
        CMainFrame* frame = start(Run{});
        QVERIFY(frame);
        const QString pdf = m_dir.path() + "/own.pdf";
        QString target = pdf;
        // The hook stands in for the print dialog and sends the output to a PDF file. It reads the
        // target when printing starts, so the test can change the path between commands. Returning
        // true means that the user confirmed.
        CVEYPrinter::SetPrintDialogHook([&](QPrinter& printer, int&, int&) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(target);
            return true;
        });
        int desk = 0;
        FrameServices().printDocument = [&] { ++desk; };
        TestMessageBoxes boxes;

        CVEYPrinter& own = frame->OwnPrinter();
        own.Reset();
        own.AddFont(10, 400, false, false, false, "Arial");
        own.AddText("Wydruk nabytków", -100, 50, 1);
        // The flag tells the frame that its own printout is waiting. After printing, the printout
        // must be empty and the flag cleared, or the next print command would take this way again.
        frame->SetOwnPrintout(true);
        frame->OnCommand(57607);
        QVERIFY(QFileInfo(pdf).size() > 0);
        QCOMPARE(own.GetItemCount(), 0);
        QVERIFY(!frame->OwnPrintoutPending());
        QCOMPARE(desk, 0);

        own.AddText("Wydruk nabytków", -100, 50, 1);
        frame->SetOwnPrintout(true);
        // The folder does not exist, so the PDF cannot be written and printing fails. The flag
        // must be cleared in this case too, otherwise each later print command would repeat the
        // failed printout.
        target = "/nonexistent-dir/x.pdf";
        frame->OnCommand(57607);
        QCOMPARE(boxes.texts(), QStringList({"Podczas wydruku wystąpił błąd"}));
        QVERIFY(!frame->OwnPrintoutPending());

        CVEYPrinter foreign;
        foreign.Reset();
        foreign.AddFont(10, 400, false, false, false, "Arial");
        foreign.AddText("Raport", -100, 50, 1);
        // The frame is given the address of a local printer. It is taken back below before the
        // printer goes out of scope.
        frame->SetForeignPrinter(&foreign);
        target = m_dir.path() + "/foreign.pdf";
        frame->OnCommand(57607);
        QVERIFY(QFileInfo(target).size() > 0);
        QCOMPARE(desk, 0);
        frame->SetForeignPrinter(nullptr);
        // With neither an own printout nor a registered printer, the command falls through to the
        // lending desk, which is called here for the first time.
        frame->OnCommand(57607);
        QCOMPARE(desk, 1);
        // The hook is static and is not reset by finish(), so it has to be cleared here. It refers
        // to local variables of this test.
        CVEYPrinter::SetPrintDialogHook({});
    }

    // A preview prints the printout it shows, through the window that laid it out, whatever window is
    // active once it has closed (none, under a window manager, right after the preview went away), and
    // after another window's preview was opened and closed unprinted.
    void previewPrintsWhatItShows_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::newRow("a window's printout") << "window";
        QTest::newRow("the frame's own printout") << "own";
        QTest::newRow("a report dialog's printout") << "foreign";
        QTest::newRow("a printout no window holds") << "none";
    }
    void previewPrintsWhatItShows()
    {
        QFETCH(QString, holder);
        CMainFrame* frame = start(Run{});
        QVERIFY(frame);
        // A file for each row, deleted beforehand, so the text read at the end cannot come from
        // another row or an earlier run.
        const QString pdf = m_dir.path() + "/shown-" + holder + ".pdf";
        QFile::remove(pdf);
        CVEYPrinter::SetPrintDialogHook([&](QPrinter& printer, int&, int&) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        TestMessageBoxes boxes;
        auto fill = [](CVEYPrinter& p, const QString& text) {
            p.Reset();
            p.AddFont(10, 400, false, false, false, "Arial");
            p.AddText(text, -100, 50, 1);
        };
        // The lending desk's printout: a reader's loans, previewed and closed unprinted.
        CVEYPrinter loans;
        fill(loans, "Lista wypozyczen czytelnika");
        int desk = 0;
        // If the command took the wrong way, the desk would print the reader's loans into the same
        // file. Both the counter and the text of the PDF would then give it away.
        FrameServices().printDocument = [&] {
            ++desk;
            loans.PrintDoc();
        };
        CVEYPrinter window;
        int byWindow = 0;
        // The answer tells whether the window has printed what is shown. False passes the printout
        // on, so in the other three rows the frame has to find the way by itself.
        FrameServices().printShown = [&](CVEYPrinter& shown) {
            if (&shown != &window || holder != "window")
                return false;
            ++byWindow;
            window.PrintDoc();
            window.Reset();
            return true;
        };
        QWidget owner;
        loans.PrintPreview(&owner);
        // The guarded pointer turns null when the preview is deleted. Waiting for that, and not
        // just for the closing, makes sure that nothing of the first preview is left when the
        // second opens.
        QPointer<CVEYPrintPrev> preview = loans.GetPreview();
        QVERIFY(preview);
        preview->close();
        QTRY_VERIFY(!preview);

        CVEYPrinter foreign;
        CVEYPrinter loose;
        CVEYPrinter* shown = &window;
        if (holder == "own") {
            shown = &frame->OwnPrinter();
            frame->SetOwnPrintout(true);
        } else if (holder == "foreign") {
            shown = &foreign;
            frame->SetForeignPrinter(&foreign);
        } else if (holder == "none") {
            // This printer is registered nowhere, neither with a window nor with the frame, so the
            // preview has nothing but the printout it was opened for.
            shown = &loose;
        }
        fill(*shown, "Ksiega inwentarzowa");
        shown->PrintPreview(&owner);
        preview = shown->GetPreview();
        QVERIFY(preview);
        QAction* print = nullptr;
        for (QAction* a : preview->findChildren<QAction*>())
            if (a->text() == "&Drukuj...")
                print = a;
        QVERIFY(print);
        print->trigger();
        // The preview goes away on its own after the print action. The wait also runs the event
        // loop, so work put off until the closing gets done before the checks.
        QTRY_VERIFY(!preview);
        // The registrations and hooks refer to local objects, so they are withdrawn before the
        // first check that could return early.
        frame->SetForeignPrinter(nullptr);
        CVEYPrinter::SetPrintDialogHook({});
        FrameServices().printShown = nullptr;
        FrameServices().printDocument = nullptr;

        QCOMPARE(desk, 0);
        QCOMPARE(byWindow, holder == "window" ? 1 : 0);
        QVERIFY(!frame->OwnPrintoutPending());
        QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join("|")));
        QProcess text;
        // Needs the pdftotext program on the machine. The dash makes it write the text to standard
        // output, and without the program the wait fails.
        text.start("pdftotext", {pdf, "-"});
        QVERIFY(text.waitForFinished(30000));
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(printed.contains("Ksiega inwentarzowa"), qPrintable(printed));
    }

    // The notice threads start on working days from 7:00 to 17:59 and end with the exit; the survey
    // invitation comes once the main window shows.
    void noticeThreads_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("started");
        QTest::newRow("Saturday") << QDateTime(QDate(2024, 3, 9), QTime(10, 0)) << false;
        // The rows sit on the borders of the working time: 18:00 is already outside and 17:59
        // still inside, 6:59 is too early and 7:00 is in time. Saturday fails on the day although
        // the hour would do.
        QTest::newRow("Friday 18:00") << QDateTime(QDate(2024, 3, 8), QTime(18, 0)) << false;
        QTest::newRow("Monday 6:59") << QDateTime(QDate(2024, 3, 4), QTime(6, 59)) << false;
        QTest::newRow("Monday 7:00") << QDateTime(QDate(2024, 3, 4), QTime(7, 0)) << true;
        QTest::newRow("Friday 17:59") << QDateTime(QDate(2024, 3, 8), QTime(17, 59)) << true;
    }

    void noticeThreads()
    {
        QFETCH(QDateTime, now);
        QFETCH(bool, started);
        // The notice servers are local addresses where nothing listens.
        VeyApp().WriteProfileString("Adresy", "SerwerKomunikatow", "127.0.0.1");
        VeyApp().WriteProfileString("Adresy", "SerwerAsystenta", "127.0.0.1");
        TestMessageBoxes boxes;
        // Set before start(), since the decision about the threads is made during the start-up.
        m_now = now;
        m_surveys = 0;
        QVERIFY(start(Run{}));
        // The member keeps its value between tests, so it is put back to the Saturday. Otherwise
        // later tests would start the notice threads.
        m_now = QDateTime(QDate(2024, 3, 9), QTime(10, 0));
        QCOMPARE(m_surveys, 1);
        QCOMPARE(NoticeThreads::Thread(0) != nullptr, started);
        m_app->ExitInstance();
        QVERIFY(!NoticeThreads::Thread(0));
        QVERIFY(!NoticeThreads::Thread(1));
    }

    // Closing asks first; No keeps the window.
    void closing()
    {
        CMainFrame* frame = start(Run{});
        QVERIFY(frame);
        TestMessageBoxes boxes;
        boxes.queueAnswer(Vey::IDNO);
        frame->OnCommand(57665);
        QVERIFY(frame->isVisible());
        QCOMPARE(boxes.texts(), QStringList({"Czy zakończyć działanie programu?"}));
        QVERIFY(boxes.shown().first().flags & Vey::MB_ICONQUESTION);
        boxes.queueAnswer(Vey::IDYES);
        // Closing the window itself asks the same question as the exit command. The count of two
        // at the end shows that each attempt asked once.
        QVERIFY(frame->close());
        QVERIFY(!frame->isVisible());
        QCOMPARE(boxes.count(), 2);
    }

    // The settings command runs with the host installed at start-up, and with the hooks set on the
    // program's default host.
    void settingsHost()
    {
        CMainFrame* frame = start(Run{true, true});
        QVERIFY(frame);
        // Should the sheet open all the same, it is closed rather than left waiting.
        QTimer guard;
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        guard.start(200);

        // Refuses to close the windows and records the question. The settings command has to stop
        // there, so the sheet is not opened.
        struct RefusingHost : CParamHost {
            QStringList questions;
            bool CloseAllDocuments(const QString& question) override
            {
                questions << question;
                return false;
            }
        } installed;
        // An installed host takes the place of the default one until null is installed. It is a
        // local object, so it must be withdrawn before the function ends, and the check after that
        // confirms that the default host is back.
        InstallSettingsHost(&installed);
        QCOMPARE(&SettingsHost(), static_cast<CParamHost*>(&installed));
        frame->OnCommand(32781);
        InstallSettingsHost(nullptr);
        QCOMPARE(installed.questions, QStringList{"Wszystkie okna zostaną zamknięte.\n\nCzy kontynuować ?"});
        QVERIFY(&SettingsHost() != static_cast<CParamHost*>(&installed));

        int asked = 0;
        // Now the refusal comes through a hook of the default host, not through an overridden
        // method. The hook is cleared afterwards, because this host outlives the test and finish()
        // does not reset it.
        SettingsHost().closeAllDocuments = [&](const QString&) {
            ++asked;
            return false;
        };
        frame->OnCommand(32781);
        SettingsHost().closeAllDocuments = nullptr;
        QCOMPARE(asked, 1);
        // Still one question from before, so the withdrawn host was not asked again.
        QCOMPARE(installed.questions.size(), 1);
    }

    // The application's small services.
    void applicationServices()
    {
        // Command 32939 belongs to the administration submenu, which needs both the server and the
        // ADMIN switch. Otherwise MenuAction would give null.
        CMainFrame* frame = start(Run{true, true});
        QVERIFY(frame);
        TestMessageBoxes boxes;
        MenuAction(frame, 32939)->trigger();
        QCOMPARE(boxes.texts(), QStringList({"Musisz utworzyć bazę ręcznie"}));

        // A rebuild that is cancelled is offered again; once one has succeeded, it is not run again.
        int rebuilds = 0;
        bool succeeds = false;
        stage()->m_runRebuild = [&](bool a, bool b, bool c, bool d) {
            // Counts a run only when all four arguments arrive as true, so one that was lost on
            // the way would show up in the total. Three requests must give two runs: the cancelled
            // one and the successful one.
            rebuilds += a && b && c && d;
            return succeeds;
        };
        QCOMPARE(m_app->RunDatabaseRebuild(true, true, true, true), 0);
        succeeds = true;
        QCOMPARE(m_app->RunDatabaseRebuild(true, true, true, true), 1);
        QCOMPARE(m_app->RunDatabaseRebuild(true, true, true, true), 1);
        QCOMPARE(rebuilds, 2);

        // Error 0 means that there is nothing to report: the result is 1 and the number of boxes
        // stays at the one shown before. A real error code gives a box and the result 0.
        QCOMPARE(CMainFrame::ShowLastErrorBox(0), 1);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(CMainFrame::ShowLastErrorBox(ENOENT), 0);
        QCOMPARE(boxes.shown().last().caption, QString("GetLastError"));
        // The wording comes from the system and changes with its language, so the text is just
        // required not to be empty.
        QVERIFY(!boxes.texts().last().isEmpty());

        // A card message reaches every window that listens, unchanged.
        QSignalSpy spy(frame, &CMainFrame::CardMessage);
        CardRead card;
        card.uid = QByteArray::fromHex("0a1b2c3d");
        frame->RelayCardMessage(0xC001, 0, 12, card);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().at(0).toInt(), 0xC001);
        QCOMPARE(spy.first().at(2).value<qintptr>(), qintptr(12));
        QCOMPARE(spy.first().at(3).value<CardRead>().uid, card.uid);
    }
};


// Supplies the main function, which creates the QApplication and runs the private slots as tests.
// The include below is needed because the class with Q_OBJECT is declared in a source file and not
// in a header.
QTEST_MAIN(TestMainFrame)
#include "tst_mainframe.moc"
