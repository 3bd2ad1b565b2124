// The free-text dictionaries on a real database: the pieces the description editor adds, the entry
// dialog's checks (letter case ignored in the duplicate check), and a write that fails.

#include "db/AppContext.h"
#include "authority/DictionaryStore.h"
#include "AuthorityTestCase.h"
#include "tests/support/CrossedSessions.h"
#include "tests/support/TestDb.h"

#include <QtTest>

// Checks the rules of the free-text dictionaries directly on the store, without any dialog. Texts
// go in through AutoAdd, which cuts them into pieces, or through SaveEntry, which takes one entry
// and reports the outcome; the table is then read back with prefix and text apart. The fresh
// database of the base class makes every expected string the whole content of the table. Failures
// are forced by a trigger, and a second connection plays the other workstation.
class TestDictionaryStore : public AuthorityTestCase {
    Q_OBJECT
private:
    // The rows of a dictionary as "prefix|text" in the order they were added, joined by "#".
    QString Rows(int kind)
    {
        // The names of the table and columns come from the configuration of the kind, so one query
        // serves all three dictionaries.
        const DictionaryConfig c = DictionaryConfigFor(kind);
        return m_db->scalar(QStringLiteral("SELECT COALESCE(string_agg(%1 || '|' || %2, '#' ORDER BY %3), '') FROM %4")
                                .arg(c.prefixColumn, c.textColumn, c.idColumn, c.table));
    }

private slots:
    // Each row gives the table before and after, as "prefix|text" entries joined by "#".
    void autoAdd_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("existing"); // rows added before, "prefix|text" joined by "#"
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("rows");     // the table afterwards

        // Longer than the 100 characters a text may have, so that the cut can be seen.
        const QString a120(120, QLatin1Char('a'));
        QTest::newRow("publishers cut at the separator") << 1 << "" << "PWN : Znak" << " : " << "|PWN#|Znak";
        QTest::newRow("another page's separator is text") << 1 << "" << "PWN ; Znak" << " : " << "|PWN ; Znak";
        QTest::newRow("places, present in another case") << 2 << "|warszawa" << "Warszawa ; Kraków" << " ; "
                                                          << "|warszawa#|Kraków";
        // This kind is cut at semicolons as well as at its separator. The blank before the
        // semicolon stays with the first piece, the one after it is dropped.
        QTest::newRow("responsibility cut at separator and semicolon")
            << 3 << "" << "oprac. Jan Kowalski ; tł. Ewa Lis, Adam Kot" << ", "
            << "|oprac. Jan Kowalski #|tł. Ewa Lis#|Adam Kot";
        QTest::newRow("a bracket goes to the prefix") << 2 << "" << "[Warszawa]" << " ; " << "[|Warszawa]";
        QTest::newRow("quotation mark and apostrophe") << 1 << "" << "\"Iskry\" : Wyd. 'Znak'" << " : "
                                                       << "\"|Iskry\"#|Wyd. 'Znak'";
        // Twelve brackets: ten fill the prefix and the remaining two stay in the text.
        QTest::newRow("at most ten leading marks") << 1 << "" << "((((((((((((Tytuł" << " : " << "((((((((((|((Tytuł";
        // The bracket goes to the prefix first and does not count, so 100 of the 120 letters are
        // kept.
        QTest::newRow("text cut to 100 characters") << 2 << "" << "(" + a120 << " ; " << "(|" + a120.left(100);
        // Cutting gives an empty piece, "PWN" and two more empty ones; only "PWN" makes a row.
        QTest::newRow("empty pieces are passed over") << 1 << "" << " : PWN :  : " << " : " << "|PWN";
        QTest::newRow("empty text") << 3 << "" << "" << ", " << "";
        // Blanks count as leading marks, so the text is empty but the piece is not, and a row is
        // added.
        QTest::newRow("only blanks go to the prefix") << 1 << "" << "   " << " : " << "   |";
    }
    void autoAdd()
    {
        QFETCH(int, kind);
        QFETCH(QString, existing);
        QFETCH(QString, text);
        QFETCH(QString, separator);
        QFETCH(QString, rows);
        const DictionaryConfig c = DictionaryConfigFor(kind);
        // The values are put into the SQL unescaped, so the existing rows in the data must not
        // hold an apostrophe. An empty string gives no parts and inserts nothing.
        for (const QString& row : existing.split('#', Qt::SkipEmptyParts))
            QVERIFY(m_db->exec(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES ('%4', '%5')")
                                   .arg(c.table, c.prefixColumn, c.textColumn, row.section('|', 0, 0),
                                        row.section('|', 1))));
        DictionaryStore store(kind, Conn());
        QVERIFY(store.AutoAdd(text, separator));
        QCOMPARE(Rows(kind), rows);
        // A second call finds every piece and adds nothing.
        QVERIFY(store.AutoAdd(text, separator));
        // The lookup has to split and shorten a piece just as the insert does: if it searched for
        // all 120 letters it would miss the stored 100 and add the row again.
        QCOMPARE(Rows(kind), rows);
    }

    // The first piece is refused by the trigger, so AutoAdd returns false and the table stays
    // empty. Titles are refused without a trigger, since they are not one of the three
    // dictionaries.
    void autoAddStopsAtAFailedInsert()
    {
        FailWrites("SLOWN_WYD");
        DictionaryStore store(DICT_PUBLISHERS, Conn());
        QVERIFY(!store.AutoAdd("PWN : Znak", " : "));
        QCOMPARE(Rows(DICT_PUBLISHERS), QString());
        QVERIFY(!DictionaryStore(DICT_TITLES, Conn()).AutoAdd("Tytuł", " : "));
    }

    // The calls form one sequence, and each result depends on the rows saved before it.
    void entryChecks()
    {
        DictionaryStore store(DICT_PLACES, Conn());
        using R = DictionaryStore::SaveResult;
        QCOMPARE(store.SaveEntry(""), R::Empty);
        QCOMPARE(store.SaveEntry("warszawa"), R::Saved);
        // Duplicates that differ only in letter case are refused, in add and in modify mode.
        QCOMPARE(store.SaveEntry("WARSZAWA"), R::Duplicate);
        const int id = m_db->scalar("SELECT SLMSCWYD_ID FROM SLOWN_MSCWYD").toInt();
        // The same text as the old one counts as unchanged and is not reported as a duplicate of
        // itself. A change of case alone does find the entry itself and is refused.
        QCOMPARE(store.SaveEntry("warszawa", id, "warszawa"), R::Unchanged);
        QCOMPARE(store.SaveEntry("Warszawa", id, "warszawa"), R::Duplicate);
        // An id of 0 means a new entry, as when the id is left out.
        QCOMPARE(store.SaveEntry("Kraków", 0), R::Saved);
        QCOMPARE(store.SaveEntry("kraków", id, "warszawa"), R::Duplicate);
        QCOMPARE(Rows(DICT_PLACES), QString("|warszawa#|Kraków"));
        // The row keeps its id, so it stays first in the list below, now with the bracket in its
        // prefix.
        QCOMPARE(store.SaveEntry("(Gdańsk)", id, "warszawa"), R::Saved);
        // Three blanks are not an empty entry: they are saved as a prefix with an empty text.
        QCOMPARE(store.SaveEntry("   "), R::Saved);
        QCOMPARE(store.SaveEntry("Wrocław 'Ossolineum'"), R::Saved);
        QCOMPARE(Rows(DICT_PLACES), QString("(|Gdańsk)#|Kraków#   |#|Wrocław 'Ossolineum'"));
        // An entry deleted meanwhile (at another workstation) cannot be changed, and the message says why.
        CSQLConnection other;
        other.SetDSN(m_db->connectionString());
        QVERIFY(other.Open());
        // The row is removed through a separate connection, so this store still holds an id that
        // no longer exists. The update then finds no row, which is reported as Gone and not as
        // Failed.
        QVERIFY(DictionaryStore(DICT_PLACES, &other).Delete(id));
        QCOMPARE(store.SaveEntry("Sopot", id, "(Gdańsk)"), R::Gone);
        QCOMPARE(DictionaryStore::MessageFor(R::Gone, true),
                 QString("Modyfikacja danych do słownika nie powiodła się: hasło zostało w międzyczasie usunięte na innym "
                         "stanowisku."));
        QCOMPARE(Rows(DICT_PLACES), QString("|Kraków#   |#|Wrocław 'Ossolineum'"));
    }

    // The first entry is saved before the trigger is set, so that there is a row to modify. Both
    // the refused insert and the refused update must leave it as it was.
    void entryWriteFailures()
    {
        DictionaryStore store(DICT_RESPONSIBILITY, Conn());
        using R = DictionaryStore::SaveResult;
        QCOMPARE(store.SaveEntry("red. Jan Nowak"), R::Saved);
        const int id = m_db->scalar("SELECT SLOZNODP_ID FROM SLOWN_OZNODP").toInt();
        FailWrites("SLOWN_OZNODP");
        QCOMPARE(store.SaveEntry("tł. Ewa Lis"), R::Failed);
        QCOMPARE(store.SaveEntry("oprac. Jan Nowak", id, "red. Jan Nowak"), R::Failed);
        QCOMPARE(Rows(DICT_RESPONSIBILITY), QString("|red. Jan Nowak"));
        // The second argument says whether an entry was being modified; it selects between the two
        // texts for a failed write.
        QCOMPARE(DictionaryStore::MessageFor(R::Failed, false), QString("Dodawanie danych do słownika nie powiodło się!"));
        QCOMPARE(DictionaryStore::MessageFor(R::Failed, true), QString("Modyfikacja danych do słownika nie powiodła się!"));
        QCOMPARE(DictionaryStore::MessageFor(R::Duplicate, true), QString("Taki zapis już istnieje"));
        QCOMPARE(DictionaryStore::MessageFor(R::Empty, false), QString("Hasło nie powinno być puste!"));
    }

    // Units needs no database. The semicolon cuts a statement of responsibility, while "a; b"
    // stays one publisher.
    void unitsOfResponsibility()
    {
        QCOMPARE(DictionaryStore::Units(DICT_RESPONSIBILITY, "a; b, c", ", "), QStringList({"a", "b", "c"}));
        QCOMPARE(DictionaryStore::Units(DICT_PUBLISHERS, "a; b : c", " : "), QStringList({"a; b", "c"}));
    }

    // The same entry typed into the entry dialog at two workstations at once: the other workstation's
    // insert is not yet committed when this one looks and inserts; this one waits for it and takes its
    // row, and the dictionary holds one entry.
    void sameEntryAtTwoWorkstations_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("publishers") << 1;
        QTest::newRow("places") << 2;
        QTest::newRow("statements of responsibility") << 3;
    }
    void sameEntryAtTwoWorkstations()
    {
        QFETCH(int, kind);
        const DictionaryConfig c = DictionaryConfigFor(kind);
        // Starts as Failed, so that a callback that did not run cannot pass for a save.
        DictionaryStore::SaveResult result = DictionaryStore::SaveResult::Failed;
        const bool met = ChangedWhileWaiting(m_db->connectionString(),
                                             QStringLiteral("INSERT INTO %1 (%2) VALUES ('Znak')").arg(c.table, c.textColumn),
                                             [&](CSQLConnection* connection) {
                                                 // Uses the connection it is handed and a different
                                                 // letter case, so the waiting insert must match
                                                 // "Znak" by the same rule as the duplicate check.
                                                 result = DictionaryStore(kind, connection).SaveEntry(QStringLiteral("znak"));
                                             });
        QVERIFY(met);
        // The user gets Saved and not Duplicate, although the row left in the table is the other
        // workstation's "Znak".
        QCOMPARE(result, DictionaryStore::SaveResult::Saved);
        QCOMPARE(Rows(kind), QStringLiteral("|Znak"));
    }
};

// The store has no widgets, so a main function without a GUI application is enough.
QTEST_GUILESS_MAIN(TestDictionaryStore)
#include "tst_dictionary_store.moc"
