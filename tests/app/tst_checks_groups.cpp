// The group permission check: the allowed list of "VEYgroups.txt" against the user's groups, first with
// the groups given, then with the real account of the test and the application's own check.
#include "db/AppPaths.h"
#include "app/startup/CVEY2000App.h"
#include "app/startup/CWindowsAccountCheck.h"
#include "db/Logger.h"

#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <unistd.h>

namespace {

// Replaces the two account queries of CWindowsAccountCheck with fixed answers, so that IsMember
// can be tried against any set of groups without such accounts on the machine.
class GivenGroups : public CWindowsAccountCheck {
public:
    GivenGroups(Logger* log, const QString& groups)
        : CWindowsAccountCheck(log, true)
        , m_groups(groups)
    {
    }
    // Reports success even for an empty list, so the row "user without groups" tests a user who is
    // in no group and not a failed query.
    bool GetUserGroups(const QString&, QString& groups) override
    {
        groups = m_groups;
        return true;
    }
    QString GetUserName() override { return QStringLiteral("bibliotekarz"); }
    QString m_groups;
};

// VEY_CHECKS_DATA has to be defined by the build as a string literal naming the folder with the
// sample lists.
QString Fixture(const QString& name)
{
    return QStringLiteral(VEY_CHECKS_DATA) + QLatin1Char('/') + name;
}

} // namespace

// Tries the list in two stages: allowedList checks splitting and matching with given groups, while
// realAccount and diagnosticLog run the application's whole check for the account running the
// test. The latter two need root and share one list file and one log, so each clears what an
// earlier row left.
class TestGroups : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // The list lies in the machine's system settings folder (here one of the test's own, owned by root).
    QString groupsFile() const { return VeyPaths::SystemConfigFolder() + "/VEYgroups.txt"; }
    // A missing log gives an empty string, the same as a log without entries, so an empty result
    // can be read as "nothing was logged".
    QString logText() const
    {
        QFile f(VeyPaths::LogFolder() + "/vey.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    void clearLog() { QFile::remove(VeyPaths::LogFolder() + "/vey.log"); }

    // Uses the effective group of the process and returns an empty string when the system has no
    // name for it; realAccount stops on that before building a list from it.
    static QString primaryGroup()
    {
        const struct group* g = ::getgrgid(::getegid());
        return g ? QString::fromLocal8Bit(g->gr_name) : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("XDG_DATA_HOME", m_dir.filePath("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
        QVERIFY(VeyPaths::CreateWorkingFolders());
        // The list is looked up in this folder, so it has to be redirected as well, or the test
        // would write to the machine's real settings.
        VeyPaths::SetSystemConfigFolder(m_dir.filePath("etc"));
        QVERIFY(QDir().mkpath(VeyPaths::SystemConfigFolder()));
        // Set explicitly because the mode given by mkpath depends on the umask. With nobody but
        // the owner able to write here, the row "<others write>" is refused because of the file
        // and not its folder.
        QVERIFY(QFile::setPermissions(VeyPaths::SystemConfigFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                          QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                                          QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                                          QFileDevice::ExeOther));
    }

    void allowedList_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("userGroups");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("second of two groups") << "groups-two.txt" << "uczniowie,biblioteka" << true;
        QTest::newRow("first of two groups") << "groups-two.txt" << "kadra" << true;
        QTest::newRow("no listed group") << "groups-two.txt" << "uczniowie,goscie" << false;
        QTest::newRow("letter case differs") << "groups-case.txt" << "biblioteka" << false;
        // A list that exists but names nobody lets nobody in, in contrast to a missing file, which
        // lets everyone in.
        QTest::newRow("empty file") << "groups-empty.txt" << "biblioteka" << false;
        QTest::newRow("file of blanks") << "groups-blanks.txt" << "biblioteka" << false;
        // Only commas separate the names. Lines without them run together into one name that
        // matches no group.
        QTest::newRow("one group a line without commas") << "groups-lines.txt" << "kadra" << false;
        QTest::newRow("one group a line with commas") << "groups-lines-commas.txt" << "biblioteka" << true;
        // Both names begin with a listed one, "kadra" and "biblioteka", but the comparison takes
        // whole names.
        QTest::newRow("a part of a name is no match") << "groups-two.txt" << "kadra2,bibliotekarze" << false;
        QTest::newRow("user without groups") << "groups-two.txt" << "" << false;
        QTest::newRow("group name with a blank") << "groups-blank-in-name.txt" << "pracownia komputerowa" << true;
    }

    void allowedList()
    {
        QFETCH(QString, file);
        QFETCH(QString, userGroups);
        QFETCH(bool, allowed);
        QString text;
        // Reading succeeds for the empty and blank lists too, so their refusal has to come from
        // the matching that follows.
        QCOMPARE(CWindowsAccountCheck::ReadAllowedFile(Fixture(file), text), CWindowsAccountCheck::FileRead);
        Logger log(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"));
        GivenGroups check(&log, userGroups);
        QCOMPARE(check.IsMember(CWindowsAccountCheck::SplitAllowed(text)), allowed);
    }

    void realAccount_data()
    {
        QTest::addColumn<QString>("content"); // "<missing>", "<directory>", "<primary>", "<users own>", "<others write>" or the text
        QTest::addColumn<bool>("allowed");
        // The user's own data folder is no place for the list: a user could remove or rewrite it there.
        QTest::newRow("a list in the user's own folder is not read") << "<users own>" << true;
        QTest::newRow("a list others may change") << "<others write>" << false;
        QTest::newRow("no file lets everyone in") << "<missing>" << true;
        QTest::newRow("the user's own group") << "<primary>" << true;
        QTest::newRow("an unknown group") << "grupa-ktorej-nie-ma" << false;
        // A folder takes the place of the file because root, who runs this test, can read a file
        // whatever its permissions are.
        QTest::newRow("unreadable file") << "<directory>" << false;
    }

    void realAccount()
    {
        QFETCH(QString, content);
        QFETCH(bool, allowed);
        if (::geteuid() != 0)
            QSKIP("the system settings folder must belong to root");
        QVERIFY(!primaryGroup().isEmpty());
        // The previous row may have left a file or a folder under this name. The first call
        // removes only a file, the second only a folder, so both are needed.
        QFile::remove(groupsFile());
        QDir(groupsFile()).removeRecursively();
        const QString usersOwn = VeyPaths::CommonAppDataFolder() + "/VEYgroups.txt";
        QFile::remove(usersOwn);
        // The list put here names a group that does not exist. If it were read the user would be
        // refused; being let in proves that it was not.
        if (content == "<users own>") {
            QFile f(usersOwn);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("grupa-ktorej-nie-ma");
        } else if (content == "<others write>") {
            // The list does contain the user's own group and would let the user in, so the write
            // permission for others is the only ground for refusing.
            QFile f(groupsFile());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(("inna, " + primaryGroup() + "\n").toUtf8());
            f.close();
            QVERIFY(f.setPermissions(f.permissions() | QFileDevice::WriteOther));
        } else if (content == "<directory>") {
            QVERIFY(QDir().mkpath(groupsFile()));
        } else if (content != "<missing>") {
            QFile f(groupsFile());
            QVERIFY(f.open(QIODevice::WriteOnly));
            // "inna, " puts another group and a blank in front of the real one, and a line end
            // after it, so the match also depends on trimming around the names.
            f.write((content == "<primary>" ? "inna, " + primaryGroup() + "\n" : content).toUtf8());
        }
        clearLog();
        CVEY2000App app;
        QCOMPARE(app.CheckGroupPermission(), allowed);
        QFile::remove(usersOwn);
        // A list that cannot be read or that others may change is logged even without the
        // diagnostic switch; a missing list and an ordinary refusal are not.
        if (content == "<directory>")
            QVERIFY(logText().contains(
                "|Nie udało się odczytać pliku z uprawnionymi grupami! Sprawdź dostęp do pliku."));
        else if (content == "<others write>")
            QVERIFY2(logText().contains("|Plik z uprawnionymi grupami może zmienić nie tylko administrator systemu: " + groupsFile()),
                     qPrintable(logText()));
        else
            QVERIFY2(logText().isEmpty(), qPrintable(logText())); // silent without the diagnostic switch
    }

    void diagnosticLog()
    {
        if (::geteuid() != 0)
            QSKIP("the system settings folder must belong to root");
        // Asks for the real user and groups directly, to have the exact texts that the
        // application's log is expected to contain further down.
        CWindowsAccountCheck real(nullptr, false);
        const QString user = real.GetUserName();
        QString groups;
        QVERIFY(real.GetUserGroups(user, groups));
        QVERIFY(groups.split(',').contains(primaryGroup()));

        CVEY2000App app;
        // Sets the flag in the settings directly, without going through the command line. With it
        // on, even the harmless case of a missing list leaves entries in the log.
        app.m_settings.m_bDiagAuth = 1;
        QDir(groupsFile()).removeRecursively();
        QFile::remove(groupsFile());
        clearLog();
        QVERIFY(app.CheckGroupPermission());
        QString log = logText();
        QVERIFY(log.contains("|Spr. uprawnień z diagnostyką."));
        QVERIFY(log.contains("|Brak pliku z uprawnionymi grupami: " + groupsFile()));

        QFile f(groupsFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("grupa-ktorej-nie-ma");
        // Closing writes the buffered text to disk; f lives to the end of the slot, so without
        // this the check could find an empty list.
        f.close();
        clearLog();
        // The refusal has to be traceable in the log: the allowed groups, the current user and the
        // groups found for that user.
        QVERIFY(!app.CheckGroupPermission());
        log = logText();
        QVERIFY(log.contains("|Odczytano grupy uprawnione do uruchomienia programu: grupa-ktorej-nie-ma"));
        QVERIFY2(log.contains("|[WA] Bieżący użytkownik:" + user), qPrintable(log));
        QVERIFY2(log.contains("|[WA] Odczytane grupy: " + groups), qPrintable(log));
    }
};

QTEST_MAIN(TestGroups)
#include "tst_checks_groups.moc"
