// The reader import against a real main database: the insert of a whole file in one transaction, the name
// check, renaming on a clash, failures that roll everything back, the backup check and the dialog's flow.

#include "ImportFiles.h"
#include "db/AppContext.h"
#include "repository/CReaderImport.h"
#include "repository/CReadersImportDlg.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <QtTest>
#include <memory>

#include <utime.h>

using namespace ImportFiles;

// Each test gets a fresh main database, and the program's main connection is pointed at it,
// because the import and its dialog work through that connection while the checks query db. The
// folder, the working directory and the environment are set once for the whole run, so the files
// the tests write there stay until its end.
class TestImport : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb::Fresh> db;
    QTemporaryDir dir;
    QString savedCwd;

    // The condition is pasted in after WHERE; the default TRUE counts all readers.
    int count(const QString& where = QStringLiteral("TRUE"))
    {
        return db->scalar(QStringLiteral("SELECT count(*) FROM uCZYTL WHERE ") + where).toInt();
    }

    // Runs the import of a file as the dialog does after its checks.
    CReaderImport::Result run(int kind, const QString& path, bool existing, QStringList* log = nullptr,
                              int* clash = nullptr)
    {
        CReaderImportSource s;
        s.m_kind = kind;
        // These hooks stand in for the file window and the clock. The fixed day matters, since it
        // ends up in the reader's notes as "Zaimportowany 2026-12-14 z SOU".
        s.m_browseFile = [path](const QString&) { return path; };
        s.m_today = [] { return QStringLiteral("2026-12-14"); };
        if (!s.ChooseSource() || !s.OpenSource())
            return CReaderImport::Result::Abandoned;
        CReaderImport imp(&VeyApp().m_mainConnection);
        imp.m_importExisting = existing;
        imp.m_log = [log](const QString& t) { if (log) log->append(t); };
        // The name check runs only when existing names are not to be renamed. Any result but 0
        // stops the run before a row is written, both a clash and the -1 of a check that could not
        // run. With existing set, clash keeps the caller's value.
        if (!existing) {
            const int c = imp.CheckNames(s);
            if (clash)
                *clash = c;
            if (c != 0)
                return CReaderImport::Result::Abandoned;
        }
        return imp.InsertAll(s);
    }

    // Puts a reader straight into the table, with NAZIM as surname, space, first name, the form
    // the rename checks look for. A failed QVERIFY marks the test as failed but returns only from
    // this helper.
    void reader(const QString& nazw, const QString& imie, const QString& klasa, const QString& szk)
    {
        QVERIFY(db->exec(QStringLiteral("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK) VALUES ('%1', '%2', '%1 %2', "
                                        "'%3', '%4')").arg(nazw, imie, klasa, szk)));
    }

    static void touch(const QString& path, const QDateTime& when, const QByteArray& content)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        // The file is closed before its time is set, because a later flush of buffered bytes would
        // move the modification time to the present again.
        f.close();
        // Access time first, then modification time, both in whole seconds.
        utimbuf t{when.toSecsSinceEpoch(), when.toSecsSinceEpoch()};
        QCOMPARE(utime(QFile::encodeName(path).constData(), &t), 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // The schema is the one beside the program.
        QVERIFY(QFile::copy(SchemaSource(), dir.filePath(QStringLiteral("Standard opisu ucznia 1_00.xsd"))));
        qputenv("VEY_PROGRAM_DIR", QFile::encodeName(dir.path()));
        // The working directory belongs to the whole process, so the old one is kept and put back
        // before the temporary folder is removed with the test object.
        savedCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        VeyApp().m_workingFolder = dir.path() + "/Korfin/VEY Lumetra";
        QDir().mkpath(VeyApp().m_workingFolder + "/LOG");
    }
    void cleanupTestCase() { QDir::setCurrent(savedCwd); }

    void init()
    {
        db = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main);
        QVERIFY(db->ok());
        // The connection is closed before it gets the new DSN, so that no test goes on working on
        // the database of the one before.
        VeyApp().m_mainConnection.Close();
        VeyApp().m_mainConnection.SetDSN(db->connectionString());
        QVERIFY(VeyApp().m_mainConnection.Open());
    }
    void cleanup()
    {
        // Closed first, so the program holds no session on the database when the object owning it
        // goes.
        VeyApp().m_mainConnection.Close();
        db.reset();
    }

    void importsPupilsAndTeachers()
    {
        TestMessageBoxes boxes;
        // The first pupil has a PESEL and an address, the second has neither, so both forms of the
        // element pass the schema and the insert.
        const QString pupils = Write(dir, "p.xml", Pupils(Pupil("Kowalski", "Jan", "3", "b", "SP1", "01234567890",
                                                                "ulica=\"Długa\" nr_domu=\"5\" kod=\"00-950\"") +
                                                          Pupil("Nowak", "Ewa", "3", "b", "SP1")));
        QCOMPARE(run(CReaderImportSource::Pupils, pupils, false), CReaderImport::Result::Done);
        QCOMPARE(boxes.texts().last(), QStringLiteral("Import zakończony sukcesem."));
        // In SQL, joining text with a NULL gives NULL, so this one comparison also proves that
        // none of the joined columns is NULL: HASLO is an empty text, while KOD is tested apart.
        // Level "3" and symbol "b" have become class "3b", and the address parts one line.
        QCOMPARE(db->scalar("SELECT NAZIM || '|' || KLASA || '|' || SZK || '|' || ADRES || '|' || PESEL || '|' || V || '|' "
                            "|| UWAGI || '|' || HASLO || '|' || (KOD IS NULL) FROM uCZYTL WHERE NAZW = 'Kowalski'"),
                 QStringLiteral("Kowalski Jan|3b|SP1|Długa 5, 00-950|01234567890|1|Zaimportowany 2026-12-14 z SOU||true"));
        // This runs on the same database, where the pupil Kowalski Jan is already stored, so the
        // name check meets his name.
        const QString teachers = Write(dir, "t.xml", Teachers(Teacher("Kowalski", "Jan") + Teacher("Lis", "Olga")));
        QCOMPARE(run(CReaderImportSource::Teachers, teachers, false), CReaderImport::Result::Done);
        // A pupil and a teacher of the same name never clash; no imported reader shares a barcode.
        QCOMPARE(count(), 4);
        // Teachers are told from pupils by class 'N' and an empty school.
        QCOMPARE(count("KLASA = 'N' AND SZK = ''"), 2);
        QCOMPARE(count("KOD IS NOT NULL"), 0);
    }

    void clashInsideTheFileRollsEverythingBack()
    {
        TestMessageBoxes boxes;
        QStringList log;
        const QString path = Write(dir, "dup.xml", Pupils(Pupil("Adamski", "Piotr", "1", "a", "S") +
                                                          Pupil("Kowalski", "Jan", "3", "b", "SP1") +
                                                          Pupil("Kowalski", "Jan", "3", "b", "SP1")));
        // Starts at a value other than 0, so the 0 compared below proves that the check ran and
        // stored its result.
        int clash = -2;
        // The name check compares the file with the database only, so the twins inside the file
        // pass it and collide at the insert. By then Adamski and the first Kowalski have been
        // through, and the count of 0 shows that they were taken back too.
        QCOMPARE(run(CReaderImportSource::Pupils, path, false, &log, &clash), CReaderImport::Result::Failed);
        QCOMPARE(clash, 0);   // the database has neither
        QCOMPARE(count(), 0);
        QVERIFY(log.contains(QStringLiteral("Nieunikalne nazwisko:Kowalski Jan 3b, SP1")));
        QVERIFY(boxes.texts().contains(QStringLiteral("Przywrócono stan bazy sprzed importu.")));
        QCOMPARE(boxes.texts().last(), QStringLiteral("Napotkano nieunikalne nazwisko.\r\nImport został przerwany."));

        // With "Importuj istniejących" the second pupil gets a variant of the first name.
        log.clear();
        QCOMPARE(run(CReaderImportSource::Pupils, path, true, &log), CReaderImport::Result::Done);
        // Adamski, Kowalski Jan and Kowalski Jan A. The variant changes the first name and the
        // full name together.
        QCOMPARE(count(), 3);
        QCOMPARE(count("NAZIM = 'Kowalski Jan A' AND IMIE = 'Jan A'"), 1);
        QVERIFY(log.contains(QStringLiteral("Modyfikacja nazwiska : 'Kowalski Jan' -> 'Kowalski Jan A'")));
    }

    void nameCheckListsEveryClashAndStops()
    {
        reader("Kowalski", "Jan", "3b", "SP1");
        reader("Lis", "Olga", "N", "");
        TestMessageBoxes boxes;
        QStringList log;
        int clash = 0;
        // Only the first pupil clashes. The second has the same name but class 3c instead of 3b,
        // and the third shares her name with a teacher, not a pupil.
        const QString path = Write(dir, "c.xml", Pupils(Pupil("Kowalski", "Jan", "3", "b", "SP1") +
                                                        Pupil("Kowalski", "Jan", "3", "c", "SP1") +
                                                        Pupil("Lis", "Olga", "1", "a", "SP1")));
        QCOMPARE(run(CReaderImportSource::Pupils, path, false, &log, &clash), CReaderImport::Result::Abandoned);
        QCOMPARE(clash, 1);
        QCOMPARE(log, (QStringList{"Lista czytelników o tych samych nazwiskach w pliku źródłowym i bazie:",
                                   "Kowalski Jan 3b, SP1"}));
        // Just the two readers put in above: a found clash ends the run before any insert.
        QCOMPARE(count(), 2);
        // Teachers clash only with teachers.
        const QString t = Write(dir, "ct.xml", Teachers(Teacher("Lis", "Olga") + Teacher("Kowalski", "Jan")));
        log.clear();
        QCOMPARE(run(CReaderImportSource::Teachers, t, false, &log, &clash), CReaderImport::Result::Abandoned);
        QCOMPARE(log.last(), QStringLiteral("Lis Olga"));
        // The heading and one name. Kowalski Jan is in the database as a pupil, so he is not
        // listed, and a teacher's line carries no class or school.
        QCOMPARE(log.size(), 2);
        // Renaming instead: the existing pupil stays, the new one is "Jan A".
        log.clear();
        QCOMPARE(run(CReaderImportSource::Pupils, path, true, &log), CReaderImport::Result::Done);
        QCOMPARE(count("NAZIM = 'Kowalski Jan A' AND KLASA = '3b'"), 1);
        // The pupil of 3c keeps his name, because the class already tells him from the stored one.
        QCOMPARE(count("NAZIM = 'Kowalski Jan' AND KLASA = '3c'"), 1);
    }

    void otherFailuresAreNotRenamedAndRollBack()
    {
        // The same PESEL twice is no name clash: no variant helps, the import stops and says why.
        TestMessageBoxes boxes;
        QStringList log;
        const QString path = Write(dir, "pesel.xml", Pupils(Pupil("A", "B", "1", "a", "S", "01234567890") +
                                                            Pupil("C", "D", "1", "a", "S", "01234567890")));
        // Renaming is allowed here, so the missing "Modyfikacja" line below shows that none was
        // tried, not that it was switched off.
        QCOMPARE(run(CReaderImportSource::Pupils, path, true, &log), CReaderImport::Result::Failed);
        QCOMPARE(count(), 0);
        QVERIFY(!log.join("\n").contains(QStringLiteral("Modyfikacja")));
        // 23505 is PostgreSQL's SQLSTATE for a unique violation.
        QVERIFY(log.join("\n").contains(QStringLiteral("23505")));
        QVERIFY(boxes.texts().last().startsWith(QStringLiteral("Błąd zapisu czytelnika C D")));
    }

    void renamingIsBounded()
    {
        // Every variant already taken: the import gives up after a bounded number of tries and rolls back.
        reader("Kowalski", "Jan", "3b", "SP1");
        QString name = QStringLiteral("Jan");
        // Follows the import's own renaming, where each letter is added to the previous variant:
        // "Jan A", "Jan A B" and so on. "Jan A B C D E F" has exactly 15 characters; adding " G"
        // would make 17, so the name is cut to 14 and ends in G: "Jan A B C D E G". If these names
        // differed from the import's, one variant would be free and the import would succeed.
        for (char c = 'A'; c < 'A' + CReaderImport::kMaxNameVariants; ++c) {
            name += QStringLiteral(" ") + QLatin1Char(c);
            if (name.size() > 15)
                name = name.left(14) + QLatin1Char(c);
            reader("Kowalski", name, "3b", "SP1");
        }
        TestMessageBoxes boxes;
        // Nowy comes first and clashes with nobody, so his absence afterwards proves the rollback.
        const QString path = Write(dir, "many.xml", Pupils(Pupil("Nowy", "Ktoś", "1", "a", "S") +
                                                           Pupil("Kowalski", "Jan", "3", "b", "SP1")));
        QCOMPARE(run(CReaderImportSource::Pupils, path, true), CReaderImport::Result::Failed);
        QCOMPARE(count("NAZW = 'Nowy'"), 0);
    }

    void lostLinkIsAFailure()
    {
        TestMessageBoxes boxes;
        const QString path = Write(dir, "lost.xml", Pupils(Pupil("A", "B", "1", "a", "S")));
        // The steps of run() are spelled out here, because the link has to break between two calls
        // on the same import object.
        CReaderImportSource s;
        s.m_kind = CReaderImportSource::Pupils;
        s.m_browseFile = [path](const QString&) { return path; };
        QVERIFY(s.ChooseSource() && s.OpenSource());
        CReaderImport imp(&VeyApp().m_mainConnection);
        // The check succeeds while the link is up, so the -1 below can only come from its loss.
        QCOMPARE(imp.CheckNames(s), 0);
        // Ends every session on the test's database from outside, the program's among them.
        QVERIFY(TestDb::AdminExec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%1'")
                                      .arg(db->name())));
        // pg_terminate_backend only sends a signal, so the sessions get a moment to end.
        QTest::qWait(200);
        QCOMPARE(imp.CheckNames(s), -1);   // a check that could not run is no "no clash"
        QCOMPARE(imp.InsertAll(s), CReaderImport::Result::Failed);
        QVERIFY(!boxes.texts().contains(QStringLiteral("Import zakończony sukcesem.")));
    }

    void backupCheckComparesLocalDates()
    {
        QTemporaryDir b;
        const QDate today = QDate::currentDate();
        const QDateTime now = QDateTime::currentDateTime();
        // The extra bytes make the file longer than the signature, as only its beginning has to
        // match.
        const QByteArray sig = CReaderImport::QuickArchiveSignature() + "rest";
        QDateTime found;
        // Nothing there.
        QCOMPARE(CReaderImport::FindBackup(b.path(), found), 0);
        // Today's quick archive.
        touch(b.filePath("vey22712345678.bkc"), now, sig);
        int r = CReaderImport::FindBackup(b.path(), found);
        QVERIFY(CReaderImport::BackupIsFromToday(r, found, today));
        // One of yesterday does not count, nor one with another signature.
        touch(b.filePath("vey22712345678.bkc"), now.addDays(-1), sig);
        touch(b.filePath("vey227ABCDEF01.bkc"), now, "PK\x03\x04");
        r = CReaderImport::FindBackup(b.path(), found);
        // Yesterday's archive is still found; it is its date that BackupIsFromToday refuses. The
        // other file is dated today, so taking it by mistake would turn the next check true.
        QCOMPARE(r, 1);
        QVERIFY(!CReaderImport::BackupIsFromToday(r, found, today));
        // A volume written today counts on its own; a quick archive not later than it does not decide.
        touch(b.filePath("m0000000.vey"), now, "x");
        r = CReaderImport::FindBackup(b.path(), found);
        QVERIFY(CReaderImport::BackupIsFromToday(r, found, today));
        // A local time just after midnight is today's, whatever its UTC date.
        const QDateTime earlyLocal(today, QTime(0, 5), Qt::LocalTime);
        QVERIFY(CReaderImport::BackupIsFromToday(1, earlyLocal.toUTC(), today));
        // The opposite case: five hours behind UTC, 23:55 yesterday is 04:55 UTC today, and
        // comparing UTC dates would accept an old backup.
        const QDateTime lateYesterday(today.addDays(-1), QTime(23, 55), Qt::LocalTime);
        QVERIFY(!CReaderImport::BackupIsFromToday(1, lateYesterday.toUTC(), today));
        // A volume of the wrong name length is refused with its box.
        QTemporaryDir c;
        // "mzly" has four characters before the extension, where the accepted volume above has
        // eight.
        touch(c.filePath("mzly.vey"), now, "x");
        TestMessageBoxes boxes;
        QCOMPARE(CReaderImport::FindBackup(c.path(), found), 0);
        QCOMPARE(boxes.texts().last(), QStringLiteral("To nie jest dyskietka z kopią zapasową bazy danych."));
    }

    void dialogFlow()
    {
        QTemporaryDir b;
        // The signature alone, with nothing after it, is enough for a quick archive.
        touch(b.filePath("vey22712345678.bkc"), QDateTime::currentDateTime(), CReaderImport::QuickArchiveSignature());
        const QString path = Write(dir, "dlg.xml", Pupils(Pupil("Kowalski", "Jan", "3", "b", "SP1")));
        TestMessageBoxes boxes;
        CReadersImportDlg dlg(nullptr, &VeyApp().m_mainConnection);
        dlg.m_virtualLibrary = [] { return false; };
        QString folderAsked;
        // Records the title, so the test can tell that the folder was asked for even though the
        // run ends at the missing kind.
        dlg.m_browseFolder = [&](const QString& title) { folderAsked = title; return b.path(); };
        dlg.m_browseFile = [path](const QString&) { return path; };

        // No kind chosen: the backup is still asked for first.
        dlg.m_start->click();
        QCOMPARE(folderAsked, QStringLiteral("Proszę wskazać folder z dzisiejszą archiwizacją bazy danych."));
        QCOMPARE(boxes.texts().last(), QStringLiteral("Wybierz rodzaj importu."));
        QVERIFY(dlg.m_start->isEnabled());

        // No backup of today: nothing is touched.
        dlg.m_browseFolder = [](const QString&) { return QString(); };
        dlg.m_pupils->setChecked(true);
        dlg.m_start->click();
        QCOMPARE(boxes.texts().last(),
                 QStringLiteral("Przed importem należy wykonać archiwizację bazy danych.\r\nImport nie może być kontynuowany."));
        QCOMPARE(count(), 0);

        // The virtual library asks for no backup; a successful run leaves "&Start" disabled.
        dlg.m_virtualLibrary = [] { return true; };
        dlg.m_start->click();
        QCOMPARE(count(), 1);
        QVERIFY(!dlg.m_start->isEnabled());
        QVERIFY(dlg.m_close->isEnabled());
        // The log opens with the heading of the name check, so the dialog ran that check before
        // inserting, and the heading appears even when nobody clashes.
        QVERIFY(dlg.m_log->toPlainText().startsWith(QStringLiteral("Lista czytelników")));
    }

    // The log grows at its end: a line added is never the whole log set again (thousands of clashing pupils took
    // the window's time to rebuild it line by line).
    void logGrowsAtItsEnd()
    {
        QByteArray pupils;
        // Every pupil of the file is also in the database with the same class and school, which
        // gives thirty lines in the log.
        for (int i = 0; i < 30; ++i) {
            reader(QStringLiteral("Nowak%1").arg(i), QStringLiteral("Jan"), QStringLiteral("3b"), QStringLiteral("SP1"));
            pupils += Pupil("Nowak" + QByteArray::number(i), "Jan", "3", "b", "SP1");
        }
        const QString path = Write(dir, "many.xml", Pupils(pupils));
        TestMessageBoxes boxes;
        CReadersImportDlg dlg(nullptr, &VeyApp().m_mainConnection);
        dlg.m_virtualLibrary = [] { return true; };
        dlg.m_browseFile = [path](const QString&) { return path; };
        dlg.m_pupils->setChecked(true);
        int changes = 0, rewritten = 0;
        // The signal reports how many characters each change removed. Appending a line takes away
        // next to nothing, whereas setting the whole text again removes all the earlier lines and
        // is counted as a rewrite.
        connect(dlg.m_log->document(), &QTextDocument::contentsChange, this, [&](int, int removed, int) {
            ++changes;
            if (removed > 1) // more than the empty log's one paragraph end
                ++rewritten;
        });
        dlg.m_start->click();
        QCOMPARE(dlg.m_log->toPlainText().count(QStringLiteral("Nowak")), 30);
        // The heading and thirty names make 31 additions; the bound is a lower one, since one
        // addition may raise more than one signal.
        QVERIFY(changes >= 31);
        QCOMPARE(rewritten, 0);
    }

    void dialogReportsSchemaFailure()
    {
        // The pupil has no nazwisko attribute, so the file is well-formed XML and fails only at
        // validation.
        const QString path = Write(dir, "zly.xml", Pupils("  <UCZEN imie=\"Bez nazwiska\"/>\n"));
        TestMessageBoxes boxes;
        CReadersImportDlg dlg(nullptr, &VeyApp().m_mainConnection);
        dlg.m_virtualLibrary = [] { return true; };
        dlg.m_browseFile = [path](const QString&) { return path; };
        dlg.m_pupils->setChecked(true);
        dlg.m_start->click();
        QCOMPARE(boxes.texts().last(), QStringLiteral("Walidacja nieudana."));
        // The whole log is compared, so nothing of the name check may have been written before the
        // validation failed.
        QCOMPARE(dlg.m_log->toPlainText(), QStringLiteral("Błąd konwertera:\n"));
        // An empty file of teachers: nothing to import.
        const QString empty = Write(dir, "pusty.xml", Teachers(QByteArray()));
        dlg.m_teachers->setChecked(true);
        dlg.m_browseFile = [empty](const QString&) { return empty; };
        dlg.m_start->click();
        QCOMPARE(boxes.texts().last(), QStringLiteral("W podanej lokalizacji nie znaleziono czytelników do zaimportowania."));
    }

    void importExistingAsksTwice()
    {
        TestMessageBoxes boxes;
        CReadersImportDlg dlg(nullptr, &VeyApp().m_mainConnection);
        // Answers are queued before the click, because the box comes up while the click is being
        // handled. Yes takes the tick back.
        boxes.queueAnswer(Vey::IDYES);
        dlg.m_importExisting->click();
        QVERIFY(!dlg.m_importExisting->isChecked());
        // No keeps the tick, and the last box shown then warns that names may be changed.
        boxes.queueAnswer(Vey::IDNO);
        dlg.m_importExisting->click();
        QVERIFY(dlg.m_importExisting->isChecked());
        QCOMPARE(boxes.texts().last(), QStringLiteral("Nazwiska importowanych czytelników mogą zostać zmodyfikowane."));
    }
};

// The dialog tests create widgets, which need the QApplication this macro sets up; the guiless
// variant would not do.
QTEST_MAIN(TestImport)
#include "tst_import.moc"
