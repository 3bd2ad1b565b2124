// The statement holders on real main and bank databases: statement rows, contents, the add-all and
// remove-all procedures with their fixed sources, the bank procedures and the special statements.
#include "BrowseTestCase.h"

#include "browse/CSelectedBankStatement.h"
#include "browse/StatementSource.h"
#include "db/ChangedColumns.h"
#include "tests/support/RowMeeting.h"
#include "tests/support/TestMessageBoxes.h"

// Runs the statement holders against real databases and checks three things side by side: the
// returned code, the messages shown and the rows left behind. Prepare inserts a few descriptions,
// and a test then gives a holder its connection, a record and, where needed, a selection. The
// record is the statement being edited, while the selection is the one that descriptions are added
// to, and several results depend on keeping the two apart. Failures are produced in the database
// itself, by renaming tables or adding triggers and constraints.
class TestStatementHolders : public BrowseTestCase {
    Q_OBJECT

    bool NeedsBank() const override
    {
        // The bank database is asked for by the test's name: it must begin with "bank" or
        // "special". A new test that uses Bank() has to follow this naming.
        const QByteArray f = QTest::currentTestFunction();
        return f.startsWith("bank") || f.startsWith("special");
    }

    void Prepare() override
    {
        // Descriptions 1 and 2 have types beginning with 1; 3 and 4 do not. The add-all test
        // counts on this split.
        QVERIFY(m_db->exec("INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR) VALUES "
                           "(1, 11, 'Alfa', 'Kowalski'), (2, 11, 'Beta', 'Nowak'), (3, 21, 'Gamma', 'Zieliński'), "
                           "(4, 61, 'Delta', 'Adamski')"));
        // The bank pointer is null in tests that did not ask for a bank. Of the bank rows, 10, 11
        // and 13 are cards, with 13 already marked as taken over, and 12 is a book.
        if (m_bank)
            QVERIFY(m_bank->exec("INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_PRZEJ) VALUES "
                             "(10, 61, 'Karta A', 0), (11, 62, 'Karta B', 0), (12, 11, 'Książka', 0), (13, 61, 'Karta C', 1)"));
    }

    // Cuts one function out of a script, from its CREATE line up to the closing dollar quote. A
    // script that cannot be opened or a function that is not found gives an empty string.
    static QString FunctionText(const QString& file, const QString& name)
    {
        QFile f(QStringLiteral(VEY_SOURCE_DIR "/sql/") + file);
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        const QString script = QString::fromUtf8(f.readAll());
        // The opening bracket belongs to the search text, so that vey_zestawienie_add_all does not
        // also match vey_zestawienie_add_all_check.
        const qsizetype start = script.indexOf(QStringLiteral("CREATE FUNCTION %1(").arg(name));
        // The end is searched from the start of the function, to skip the closing quotes of
        // earlier ones. A missing start is handled apart, since a negative position would make the
        // search begin near the end of the script.
        const qsizetype end = start < 0 ? -1 : script.indexOf(QLatin1String("\n$$;"), start);
        return end < 0 ? QString() : script.mid(start, end - start);
    }

private slots:
    // The library and the bank run the same statement procedures.
    void proceduresSharedByLibraryAndBank()
    {
        for (const char* name : {"vey_zestawienie_zrodlo_ok", "vey_zestawienie_add_all", "vey_zestawienie_add_all_check",
                                 "vey_zestawienie_remove_all", "vey_zestawienie_remove_all_check"}) {
            const QString library = FunctionText(QStringLiteral("vey2000.sql"), QLatin1String(name));
            // Without this check two functions that were both missing would compare as equal empty
            // strings.
            QVERIFY2(!library.isEmpty(), name);
            QCOMPARE(FunctionText(QStringLiteral("vey2000_bank.sql"), QLatin1String(name)), library);
        }
    }

    void captions_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("caption");
        QTest::newRow("none") << QString() << QStringLiteral("Katalog");
        QTest::newRow("selected") << QStringLiteral("Lektury") << QStringLiteral("Katalog - wybrane zestawienie [Lektury]");
    }
    void captions()
    {
        QFETCH(QString, selected);
        QFETCH(QString, caption);
        CSelectedStatement s;
        // Id 0 stands for no selection, so the caption stays bare; any other id adds the
        // statement's name in brackets.
        s.SetSelected(selected.isEmpty() ? 0 : 5, selected);
        QCOMPARE(s.MakeCaption(QStringLiteral("Katalog")), caption);
    }

    void createModifyDelete()
    {
        TestMessageBoxes boxes;
        CSelectedStatement s;
        s.SetConnection(Main());
        // The apostrophes in the name and the notes show that values reach the table unchanged and
        // do not break the SQL.
        const int id = s.Create(QStringLiteral("Lektury O'Neila"), QStringLiteral("uwagi 'x'"), 1);
        QVERIFY(id > 0);
        QCOMPARE(s.GetRecordId(), id);
        QCOMPARE(m_db->scalar("SELECT ZST_NAZWA || '|' || ZST_UWAGI || '|' || ZST_WWW FROM ZESTAW"),
                 QStringLiteral("Lektury O'Neila|uwagi 'x'|1"));
        QCOMPARE(boxes.count(), 0);
        // The same name in another letter case is taken.
        QCOMPARE(s.Create(QStringLiteral("LEKTURY o'neila"), QString(), 0), -2);
        // A taken name is refused with -2 and a message, and no second row is written. The
        // comparison ignores letter case.
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Zestawienie o takiej nazwie już istnieje!\nZmień nazwę zestawienia.")});
        QCOMPARE(m_db->scalar("SELECT count(*) FROM ZESTAW"), QStringLiteral("1"));
        // The unique index holds even for a writer that does not ask first.
        QVERIFY(!m_db->exec("INSERT INTO ZESTAW (ZST_NAZWA) VALUES ('lektury O''NEILA')"));

        const int other = s.Create(QStringLiteral("Inne"), QString(), 0);
        QVERIFY(other > id);
        // Modify keeps the id and does not check the name.
        s.SetRecord(other, QStringLiteral("Inne"), QString(), 0);
        // A successful Modify returns the id of the record, not a count of rows.
        QCOMPARE(s.Modify(QStringLiteral("Nowe"), QStringLiteral("n"), 0), other);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT ZST_NAZWA FROM ZESTAW WHERE ZST_ID = %1").arg(other)), QStringLiteral("Nowe"));

        // Deleting the selected statement takes its links with it and ends the selection.
        s.SetRecord(id, s.GetRecordName(), QString(), 1);
        // Selecting comes before adding, because AddDescription writes to the selected statement.
        // It returns 0 on success.
        s.SelectRecord();
        QCOMPARE(s.AddDescription(1), 0);
        QCOMPARE(s.AddDescription(2), 0);
        QCOMPARE(s.CountDescriptions(id), 2);
        // Deleting returns the id of the deleted statement. As it was also the selected one, the
        // selection falls back to 0 and the caption loses its suffix.
        QCOMPARE(s.DeleteStatement(id), id);
        QCOMPARE(m_db->scalar("SELECT count(*) FROM WYST_ZST"), QStringLiteral("0"));
        QCOMPARE(s.GetSelectedId(), 0);
        QCOMPARE(s.MakeCaption(QStringLiteral("K")), QStringLiteral("K"));
        // The foreign key alone removes links too.
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO WYST_ZST VALUES (%1, 3); DELETE FROM ZESTAW WHERE ZST_ID = %1").arg(other)));
        QCOMPARE(m_db->scalar("SELECT count(*) FROM WYST_ZST"), QStringLiteral("0"));
    }

    // The holders' results and messages.
    void resultsAndMessages_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        QTest::newRow("contains, none selected") << "contains-none" << 0 << "Nie wybrano zestawienia!";
        QTest::newRow("contains, in") << "contains-in" << -1 << "";
        QTest::newRow("contains, not in") << "contains-out" << 0 << "";
        QTest::newRow("contains, failure") << "contains-fail" << -7 << "Nie powiodło się odczytanie ID opisu z zestawienia!";
        QTest::newRow("add, twice") << "add-twice" << -5 << "Nie powiodło się wstawienie opisu do zestawienia!";
        QTest::newRow("remove, from record") << "remove-record" << 1 << "";
        QTest::newRow("remove, failure") << "remove-fail" << -3 << "Wystąpił błąd kasowania opisów z zestawienia!";
        QTest::newRow("count, failure") << "count-fail" << -4 << "Wystąpił błąd przy zliczaniu opisów w zestawieniu!";
        QTest::newRow("modify, failure") << "modify-fail" << -4 << "Modyfikacja informacji o zestawieniu nie powiodła się!";
        QTest::newRow("create, failure") << "create-fail" << -1 << "Błąd przy wstawianiu nowego zestawienia!";
    }
    void resultsAndMessages()
    {
        QFETCH(QString, operation);
        QFETCH(int, result);
        QFETCH(QString, message);
        QVERIFY(m_db->exec("INSERT INTO ZESTAW (ZST_ID, ZST_NAZWA) VALUES (5, 'Lektury'); INSERT INTO WYST_ZST VALUES (5, 1)"));
        CSelectedStatement s;
        s.SetConnection(Main());
        s.SetRecord(5, QStringLiteral("Lektury"), QString(), 0);
        // These two cases run with a record but no selection. ContainsDescription then reports
        // that nothing is selected, while RemoveDescription falls back to the record and removes
        // the link from statement 5.
        if (operation != QLatin1String("contains-none") && operation != QLatin1String("remove-record"))
            s.SelectRecord();
        // Renaming the table makes the next query on it fail in the database, so the holder goes
        // through its real error path.
        const auto breakTable = [this](const char* table) {
            QVERIFY(m_db->exec(QStringLiteral("ALTER TABLE %1 RENAME TO %1_gone").arg(QLatin1String(table))));
        };
        TestMessageBoxes boxes;
        int got = 0;
        if (operation == QLatin1String("contains-none") || operation == QLatin1String("contains-out"))
            got = s.ContainsDescription(2);
        else if (operation == QLatin1String("contains-in"))
            got = s.ContainsDescription(1);
        else if (operation == QLatin1String("contains-fail")) {
            breakTable("WYST_ZST");
            got = s.ContainsDescription(1);
        } else if (operation == QLatin1String("add-twice"))
            got = s.AddDescription(1);
        else if (operation == QLatin1String("remove-record")) {
            got = s.RemoveDescription(1);
            QCOMPARE(m_db->scalar("SELECT count(*) FROM WYST_ZST"), QStringLiteral("0"));
        } else if (operation == QLatin1String("remove-fail")) {
            breakTable("WYST_ZST");
            got = s.RemoveDescription(1);
        } else if (operation == QLatin1String("count-fail")) {
            breakTable("WYST_ZST");
            got = s.CountDescriptions(5);
        } else if (operation == QLatin1String("modify-fail")) {
            breakTable("ZESTAW");
            got = s.Modify(QStringLiteral("X"), QString(), 0);
            // The record takes the typed name even though the write failed, so the user's text is
            // not lost.
            QCOMPARE(s.GetRecordName(), QStringLiteral("X"));
        } else if (operation == QLatin1String("create-fail")) {
            breakTable("ZESTAW");
            got = s.Create(QStringLiteral("X"), QString(), 0);
        }
        QCOMPARE(got, result);
        // An empty message column means that no box at all may appear, not a box with empty text.
        QCOMPARE(boxes.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    }

    // A modification the database refused leaves the record as typed, and the next one writes without
    // asking about a change elsewhere that nobody made; a real change elsewhere is still asked about.
    void failedModifyAsksNothingNext()
    {
        QVERIFY(m_db->exec("INSERT INTO ZESTAW (ZST_ID, ZST_NAZWA) VALUES (5, 'Lektury')"));
        CSelectedStatement s;
        s.SetConnection(Main());
        s.SetRecord(5, QStringLiteral("Lektury"), QString(), 0);
        TestMessageBoxes boxes;
        // The trigger raises an error on any update of the table, while reading still works. The
        // holder therefore meets a refused write and not a missing table.
        QVERIFY(m_db->exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                           "$$BEGIN RAISE EXCEPTION 'refused'; END$$;"
                           "CREATE TRIGGER refuse BEFORE UPDATE ON ZESTAW FOR EACH ROW EXECUTE FUNCTION refuse()"));
        QCOMPARE(s.Modify(QStringLiteral("Lektury 1"), QStringLiteral("u"), 0), -4);
        // The record now says 'Lektury 1' while the table still says 'Lektury'. The next Modify
        // has to compare the table with what was last known to be stored there; compared with the
        // typed name, it would see a change that nobody made.
        QCOMPARE(s.GetRecordName(), QStringLiteral("Lektury 1"));
        QVERIFY(m_db->exec("DROP TRIGGER refuse ON ZESTAW"));
        // Removes the failure message, so the empty list checked below covers the second Modify
        // alone.
        boxes.clear();
        QCOMPARE(s.Modify(QStringLiteral("Lektury 2"), QStringLiteral("u"), 0), 5);
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(m_db->scalar("SELECT ZST_NAZWA || '|' || ZST_UWAGI FROM ZESTAW WHERE ZST_ID = 5"), QStringLiteral("Lektury 2|u"));
        // Another workstation's change after that is asked about (answered No: nothing written).
        QVERIFY(m_db->exec("UPDATE ZESTAW SET ZST_UWAGI = 'inne' WHERE ZST_ID = 5"));
        // The notes were changed directly in the table, so the holder must ask this time. With No
        // the result is -4 and a second message says that nothing was saved.
        boxes.queueAnswer(Vey::IDNO);
        QCOMPARE(s.Modify(QStringLiteral("Lektury 3"), QStringLiteral("u"), 0), -4);
        QCOMPARE(boxes.texts(), (QStringList{CSelectedStatement::kChangedElsewhere, ChangedColumns::kNotSaved}));
        QCOMPARE(m_db->scalar("SELECT ZST_NAZWA || '|' || ZST_UWAGI FROM ZESTAW WHERE ZST_ID = 5"), QStringLiteral("Lektury 2|inne"));
        // The function can be dropped now because the trigger that used it is already gone.
        QVERIFY(m_db->exec("DROP FUNCTION refuse()"));
    }

    void addAllRemoveAll()
    {
        TestMessageBoxes boxes;
        CSelectedStatement s;
        s.SetConnection(Main());
        QVERIFY(s.Create(QStringLiteral("Lektury"), QString(), 0) > 0);
        s.SelectRecord();
        QCOMPARE(s.AddDescription(1), 0);
        // The condition comes from the builder, as the procedures accept only the forms it
        // produces. It matches descriptions 1 and 2, whose type 11 begins with 1.
        const QString cond = StatementSource::StartsWith(QStringLiteral("OPIS_TYP::text"), QStringLiteral("1"));
        // Description 1 is already in the statement, so of the two matching ones one is still to
        // be added and one is there.
        QCOMPARE(s.CountNotIn(QStringLiteral("OPIS"), cond, 0), 1);
        QCOMPARE(s.CountIn(QStringLiteral("OPIS"), cond, 0), 1);
        QStringList messages;
        QVERIFY(s.AddAll(QStringLiteral("OPIS"), cond, 0, &messages) >= 0);
        QCOMPARE(m_db->scalar("SELECT string_agg(WST_OPIS_ID::text, ',' ORDER BY WST_OPIS_ID) FROM WYST_ZST"), QStringLiteral("1,2"));
        // Again: nothing doubles.
        QVERIFY(s.AddAll(QStringLiteral("OPIS"), QString(), 0, &messages) >= 0);
        // An empty condition means the whole table. The second call adds 3 and 4 and leaves the
        // links of 1 and 2 single, which gives 4.
        QCOMPARE(s.CountDescriptions(s.GetSelectedId()), 4);
        // The view of statement contents can serve as a source too, here limited to the selected
        // statement.
        QCOMPARE(s.CountIn(QStringLiteral("k_zestaw"), StatementSource::Equals(QStringLiteral("WST_ZST_ID"), s.GetSelectedId()), 0), 4);
        // Only description 3 has this author, so the count falls from 4 to 3. The empty condition
        // that follows clears the rest.
        QVERIFY(s.RemoveAll(QStringLiteral("OPIS"), StatementSource::EqualsText(QStringLiteral("OPIS_AUTOR"), QStringLiteral("Zieliński")),
                            0, &messages) >= 0);
        QCOMPARE(s.CountDescriptions(s.GetSelectedId()), 3);
        QVERIFY(s.RemoveAll(QStringLiteral("OPIS"), QString(), 0, &messages) >= 0);
        QCOMPARE(s.CountDescriptions(s.GetSelectedId()), 0);
        QCOMPARE(boxes.count(), 0);
    }

    // Only the listed tables and conditions of the builder's form reach the dynamic statement.
    void refusedSources_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("condition");
        QTest::newRow("table not listed") << "param" << "true";
        QTest::newRow("second statement") << "opis" << "true; DELETE FROM opis";
        QTest::newRow("comment") << "opis" << "opis_id = 1 --";
        QTest::newRow("subquery") << "opis" << "opis_id IN (SELECT par_int FROM param)";
        QTest::newRow("function") << "opis" << "pg_sleep(1) IS NULL";
        QTest::newRow("unknown column") << "opis" << "zst_id = 1";
        QTest::newRow("dollar quote") << "opis" << "opis_tytul = $$x$$";
    }
    void refusedSources()
    {
        QFETCH(QString, table);
        QFETCH(QString, condition);
        QVERIFY(m_db->exec("INSERT INTO ZESTAW (ZST_ID, ZST_NAZWA) VALUES (5, 'Lektury')"));
        CSelectedStatement s;
        s.SetConnection(Main());
        // A statement is selected, so the refusals below cannot come from a missing selection.
        s.SetSelected(5, QStringLiteral("Lektury"));
        TestMessageBoxes boxes;
        QStringList messages;
        QCOMPARE(s.AddAll(table, condition, 0, &messages), -1);
        QCOMPARE(s.RemoveAll(table, condition, 0, &messages), -1);
        // The counting call refuses the same input as the two that write, so a count cannot be
        // used to run a foreign condition.
        QCOMPARE(s.CountNotIn(table, condition, 0), -1);
        QCOMPARE(m_db->scalar("SELECT count(*) FROM WYST_ZST"), QStringLiteral("0"));
        // The server refuses on its own, whoever calls.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT vey_zestawienie_add_all(%1, %2, 5)")
                                  .arg("'" + table + "'", "'" + QString(condition).replace("'", "''") + "'")),
                 QStringLiteral("1"));
        // The second-statement row tries to delete from this table; all four descriptions must
        // still be there.
        QCOMPARE(m_db->scalar("SELECT count(*) FROM OPIS"), QStringLiteral("4"));
    }

    void bankOperations()
    {
        CSelectedBankStatement b;
        b.SetConnection(Bank());
        // A new bank holds both; one without them gets them.
        QCOMPARE(EnsureDeletedDescriptionsStatement(Bank()), 3);
        QVERIFY(m_bank->exec("DELETE FROM ZESTAW WHERE ZST_WWW = 4"));
        QCOMPARE(EnsureDeletedDescriptionsStatement(Bank()), 2);
        QVERIFY(m_bank->exec("DELETE FROM ZESTAW WHERE ZST_WWW = 2"));
        QCOMPARE(EnsureDeletedDescriptionsStatement(Bank()), 1);
        QVERIFY(m_bank->exec("DELETE FROM ZESTAW"));
        QCOMPARE(EnsureDeletedDescriptionsStatement(Bank()), 0);
        // A second call returns 3 because the call before it, which found nothing, created both.
        QCOMPARE(EnsureDeletedDescriptionsStatement(Bank()), 3);
        QVERIFY(LogText().contains(QStringLiteral("Utworzono zestawienie przejętych opisów.")));
        QVERIFY(b.Create(QStringLiteral("Karty"), QString(), 0) > 0);
        b.SelectRecord();
        QCOMPARE(b.GetSpecialKind(), 0);
        // This arithmetic form of condition is accepted too. It picks types 61 and 62, that is
        // cards 10, 11 and 13. The message list may be null.
        QVERIFY(b.AddAll(QStringLiteral("OPIS"), QStringLiteral("OPIS_TYP / 10 = 6"), 0, nullptr) >= 0);
        // The second argument chooses the cards to count: 1 leaves out those already taken over,
        // so 13 is missing and the result is 2, while 2 counts all three.
        QCOMPARE(b.CountCards(b.GetSelectedId(), 1), 2);
        QCOMPARE(b.CountCards(b.GetSelectedId(), 2), 3);
        QCOMPARE(b.CountCards(-1, 0), 2);
        QCOMPARE(b.TakeOverCard(10), 0);
        // Taking over the same card again succeeds and changes nothing; the single row counted
        // below proves that it was not listed twice. An id that does not exist gives 1.
        QCOMPARE(b.TakeOverCard(10), 0);
        QCOMPARE(b.TakeOverCard(999), 1);
        QCOMPARE(m_bank->scalar("SELECT OPIS_PRZEJ FROM OPIS WHERE OPIS_ID = 10"), QStringLiteral("1"));
        QCOMPARE(m_bank->scalar("SELECT count(*) FROM K_ZESTAW k JOIN ZESTAW z ON z.ZST_ID = k.WST_ZST_ID WHERE z.ZST_WWW = 4"),
                 QStringLiteral("1"));
        // Card 10 is now taken over and 13 was from the start, so 11 alone is left. Hiding the
        // remaining cards brings the count to 0.
        QCOMPARE(b.CountCards(-1, 1), 1);
        QCOMPARE(b.HideAllCards(-1, 1), 0);
        QCOMPARE(b.CountCards(-1, 1), 0);
        QCOMPARE(b.DeleteDescription(12, 2, -1), 0);
        QCOMPARE(m_bank->scalar("SELECT count(*) FROM OPIS WHERE OPIS_ID = 12"), QStringLiteral("0"));
        // Without a connection the procedures give -1.
        CSelectedBankStatement unlinked;
        // A holder that was never given a connection reports -1 and does not touch a database.
        QCOMPARE(unlinked.TakeOverCard(10), -1);
    }

    // Each row breaks one step of creating the two statements and expects its own code and
    // message. The code in brackets in the text ends with the same number as the result, so -3
    // goes with ZESTB_003.
    void specialStatementsFailures_data()
    {
        QTest::addColumn<QString>("breakage");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        QTest::newRow("table gone") << "ALTER TABLE ZESTAW RENAME TO ZESTAW_GONE" << -3
                                    << "Nie można utworzyć zestawienia 'Usunięte opisy'! (ZESTB_003)";
        QTest::newRow("deleted not written") << "ALTER TABLE ZESTAW ADD CONSTRAINT no_two CHECK (ZST_WWW <> 2)" << -4
                                             << "Nie można utworzyć zestawienia 'Usunięte opisy'! (ZESTB_004)";
        QTest::newRow("taken not written") << "ALTER TABLE ZESTAW ADD CONSTRAINT no_four CHECK (ZST_WWW <> 4)" << -1
                                           << "Nie można utworzyć zestawienia 'Przejęte opisy'! (ZESTB_001)";
    }
    void specialStatementsFailures()
    {
        QFETCH(QString, breakage);
        QFETCH(int, result);
        QFETCH(QString, message);
        // The table is emptied first for two reasons: both statements then have to be created, and
        // PostgreSQL would refuse to add a check constraint that existing rows violate.
        QVERIFY(m_bank->exec("DELETE FROM ZESTAW"));
        QVERIFY(m_bank->exec(breakage));
        TestMessageBoxes boxes;
        QCOMPARE(EnsureDeletedDescriptionsStatement(Bank()), result);
        QCOMPARE(boxes.texts(), QStringList{message});
        // The failure is written to the log as well as shown.
        QVERIFY(LogText().contains(message));
    }

    // Two workstations modifying one statement they both read: the first to get the row writes (a new
    // name), the second (new notes) is asked and, answering No, keeps the first one's change; Yes writes
    // over it; a statement deleted meanwhile is not written, and that is said.
    void twoWorkstationsModifyingOneStatement()
    {
        QVERIFY(m_db->exec("INSERT INTO ZESTAW (ZST_ID, ZST_NAZWA) VALUES (5, 'Lektury')"));
        // Each call builds a fresh holder whose record is the statement as first read, with the
        // name 'Lektury' and no notes. Calling it later therefore acts like a workstation that has
        // not seen the changes made since.
        const auto modify = [](CSQLConnection* connection, int workstation) {
            CSelectedStatement s;
            s.SetConnection(connection);
            s.SetRecord(5, QStringLiteral("Lektury"), QString(), 0);
            return workstation == 0 ? s.Modify(QStringLiteral("Lektury szkolne"), QString(), 0)
                                    : s.Modify(QStringLiteral("Lektury"), QStringLiteral("uwagi B"), 0);
        };
        // In SQL a null notes column would make the whole joined text null, so it is replaced by
        // an empty string.
        const QString stored = QStringLiteral("SELECT ZST_NAZWA || '|' || COALESCE(ZST_UWAGI, '') FROM ZESTAW WHERE ZST_ID = 5");
        // The question left to its default button (Enter) keeps the other workstation's change.
        TestMessageBoxes boxes;
        int result[2] = {0, 0};
        // Both modifications run on connections of their own and compete for the same locked row.
        // Workstation 0 gets it first and writes; workstation 1 then finds a name that differs
        // from the one it read.
        const RowMeeting::Outcome met = RowMeeting::RunInTurn(
            m_db->connectionString(), QStringLiteral("SELECT ZST_ID FROM ZESTAW WHERE ZST_ID = 5 FOR UPDATE"),
            [&](CSQLConnection& connection, int n) {
                result[n] = modify(&connection, n);
                return result[n] == 5 ? 1 : 0;
            });
        QVERIFY(met.met);
        QCOMPARE(result[0], 5);
        QCOMPARE(result[1], -4);
        QCOMPARE(boxes.texts(), (QStringList{CSelectedStatement::kChangedElsewhere, ChangedColumns::kNotSaved}));
        // No answer was queued, so the box was answered by its default button. That button must be
        // No, which makes a hasty Enter keep the other person's work.
        QCOMPARE(Vey::DefaultAnswer(boxes.shown().constFirst().flags), int(Vey::IDNO));
        QCOMPARE(m_db->scalar(stored), QStringLiteral("Lektury szkolne|"));

        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        // This holder starts again from the old values and writes name and notes together. With
        // Yes the name therefore goes back to 'Lektury' and the notes become 'uwagi B'.
        QCOMPARE(modify(Main(), 1), 5);
        QCOMPARE(m_db->scalar(stored), QStringLiteral("Lektury|uwagi B"));

        QVERIFY(m_db->exec("DELETE FROM ZESTAW WHERE ZST_ID = 5"));
        boxes.clear();
        // With the row gone there is nothing to overwrite, so the user is told and not asked. The
        // count below shows that the statement was not inserted again.
        QCOMPARE(modify(Main(), 0), -4);
        QCOMPARE(boxes.texts(), QStringList{CSelectedStatement::kDeletedElsewhere});
        QCOMPARE(m_db->scalar("SELECT count(*) FROM ZESTAW"), QStringLiteral("0"));
    }
};

// Message boxes are captured by the test support, so the holders run without a GUI application
// object.
QTEST_GUILESS_MAIN(TestStatementHolders)
#include "tst_statement_holders.moc"
