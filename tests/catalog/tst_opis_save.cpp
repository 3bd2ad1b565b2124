// The save of a new description on a real database: the OPIS row, the dictionaries and the five indexes
// written in one transaction; a failing step leaves nothing behind; the quiet save shows no box and runs
// on a worker thread; the take-over of a bank description.

#include "CatalogTestDb.h"
#include "catalog/Opis.h"
#include "tests/support/TestMessageBoxes.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

class TestOpisSave : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;
    std::unique_ptr<TestDb::Fresh> m_db;

    QString Scalar(const QString& sql) { return m_db->scalar(sql); }
    CSQLConnection* Conn() { return &m_db->connection(); }

    static void FillBook(Opis& o)
    {
        o.title = "Pan Tadeusz";
        o.titleAddition = "czyli Ostatni zajazd na Litwie";
        o.responsibility = "Adam Mickiewicz";
        o.variantTitle = "Tadeusz";
        o.authors << "Mickiewicz, Adam" << "Nowak, Piotr";
        o.subjects << "Poezja polska" << "Nowy temat - Podtemat";
        o.series.Add({-1, "Nowa seria", "", "3"});
        o.ukd = "821.162.1";
        o.place = "Warszawa";
        o.publisher = "Wydawnictwo Literackie o nazwie dłuższej niż trzydzieści znaków";
        o.date = "2005";
        o.isbn = "978-83-08-03456-7";
    }
    // Every row the save of FillBook writes.
    QString Written()
    {
        return Scalar("SELECT (SELECT count(*) FROM OPIS) || '/' || (SELECT count(*) FROM HASLA_OS) || '/' || "
                      "(SELECT count(*) FROM SLOWA_KL) || '/' || (SELECT count(*) FROM SERIA) || '/' || "
                      "(SELECT count(*) FROM KAT_TYTUL) || '/' || (SELECT count(*) FROM KAT_UKD) || '/' || "
                      "(SELECT count(*) FROM WYST_TYT) + (SELECT count(*) FROM WYST_UKD) + (SELECT count(*) FROM WYST_SER) "
                      "+ (SELECT count(*) FROM WYST_HOS) + (SELECT count(*) FROM WYST_SKL)");
    }
    QString LogText()
    {
        QFile f(m_home.path() + "/Korfin/VEY Lumetra/LOG/vey.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        QDir().mkpath(m_home.path() + "/Korfin/VEY Lumetra/LOG");
        VeyApp().m_schemaVersion = 227;
    }
    void init()
    {
        m_db = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main);
        QVERIFY(m_db->ok());
        QVERIFY(CatalogTestDb::AddDictionaries(*m_db));
    }
    void cleanup() { m_db.reset(); }

    void saveNewBook()
    {
        TestMessageBoxes boxes;
        Opis o;
        o.SetNewType(1, 0, Conn());
        FillBook(o);
        QVERIFY(o.Save());
        QCOMPARE(boxes.count(), 0);
        const int id = o.GetId();
        QVERIFY(id > 0);
        QVERIFY(!o.isNew);
        const QString where = QString(" WHERE OPIS_ID = %1").arg(id);

        QCOMPARE(Scalar("SELECT OPIS_TYP || '|' || OPIS_TYTUL || '|' || OPIS_AUTOR || '|' || OPIS_MWYD || '|' || "
                        "OPIS_WYDAWCA || '|' || OPIS_RWYD || '|' || COALESCE(OPIS_RKS_ID::text, 'NULL') FROM OPIS" + where),
                 QString("10|Pan Tadeusz : czyli Ostatni zajazd na Litwie|Mickiewicz, Adam|Warszawa|"
                         "Wydawnictwo Literackie o nazwi|2005|NULL"));
        const QString stored = Scalar("SELECT OPIS_DANE FROM OPIS" + where);
        QCOMPARE(stored, o.recordText);
        QVERIFY(stored.startsWith("001  avey2000\r\n"));
        QVERIFY(stored.contains("\r\n100  a1\r\n"));
        QVERIFY(stored.contains("\r\n700  a101\r\n"));
        QVERIFY(stored.contains("\r\n440  a101\rx\rv3\r\n"));

        // The new heading heads its own group, is used by a book and marked used; the new subject heading
        // got its authority record.
        QCOMPARE(Scalar("SELECT HOS_ID || '|' || HOS_NUM_GR || '|' || HOS_KATAL || '|' || HOS_TYP_DOK || '|' || HOS_ICON "
                        "FROM HASLA_OS WHERE HOS_TEKST = 'Nowak, Piotr'"),
                 QString("101|101|T|100000001|3"));
        QCOMPARE(Scalar("SELECT SKL_DANE FROM SLOWA_KL WHERE SKL_TEKST = 'Nowy temat - Podtemat'"),
                 QString("001  avey2000\r\n150  aNowy temat\rxPodtemat\r\n"));
        QCOMPARE(Scalar("SELECT SKL_KATAL || SKL_TYP_DOK || SKL_ICON FROM SLOWA_KL WHERE SKL_ID = 1"), QString("T1000000011"));
        QCOMPARE(Scalar("SELECT SER_TYP_DOK || '|' || SER_ICON FROM SERIA WHERE SER_TEKST = 'Nowa seria'"),
                 QString("100000001|1"));
        QCOMPARE(Scalar("SELECT string_agg(KTYT_TEKST || '=' || KTYT_TYP_DOK, ';' ORDER BY KTYT_TEKST) FROM KAT_TYTUL k "
                        "JOIN WYST_TYT w ON w.WST_KTYT_ID = k.KTYT_ID WHERE w.WST_OPIS_ID = " + QString::number(id)),
                 QString("Pan Tadeusz : czyli Ostatni zajazd na Litwie=100000001;Tadeusz=100000001"));
        QCOMPARE(Scalar(QString("SELECT OPIS_TYTUL_ODMIENNY_ID = (SELECT KTYT_ID FROM KAT_TYTUL WHERE KTYT_TEKST = "
                                "'Tadeusz') FROM OPIS WHERE OPIS_ID = %1").arg(id)),
                 QString("1"));
        QCOMPARE(Written(), QString("1/4/4/2/2/1/8"));

        // Read back, the description has what was saved.
        Opis back;
        QVERIFY(back.Load(id, Conn()) == Loaded::Row);
        QCOMPARE(back.authors, o.authors);
        QCOMPARE(back.subjects, o.subjects);
        QCOMPARE(back.series.GetAt(0).title, QString("Nowa seria"));
        QCOMPARE(back.variantTitleId, o.variantTitleId);

        // Saving it as a description of its own (a copy) inserts a second row and links only it.
        back.isCopy = true;
        back.title = "Pan Tadeusz (wyd. 2)";
        QVERIFY(back.Save());
        QVERIFY(back.GetId() != id);
        QCOMPARE(Scalar("SELECT count(*) FROM OPIS"), QString("2"));
        QCOMPARE(Scalar(QString("SELECT count(*) FROM WYST_HOS WHERE WST_OPIS_ID = %1").arg(back.GetId())), QString("2"));
        QCOMPARE(boxes.count(), 0);
    }

    void refusedWithoutIndex()
    {
        TestMessageBoxes boxes;
        Opis o;
        o.SetNewType(1, 0, Conn());
        o.place = "Kraków";
        QVERIFY(!o.Save());
        QCOMPARE(boxes.texts(), QStringList{"Opis musi posiadać przynajmniej jeden indeks."});
        QCOMPARE(Scalar("SELECT count(*) FROM OPIS"), QString("0"));
        QVERIFY(o.isNew);
    }

    void failingIndexStepLeavesNothing_data()
    {
        QTest::addColumn<bool>("quiet");
        QTest::newRow("editor's save") << false;
        QTest::newRow("quiet save") << true;
    }
    void failingIndexStepLeavesNothing()
    {
        QFETCH(bool, quiet);
        const QString before = Written();
        QVERIFY(m_db->exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                           "RAISE EXCEPTION 'refused by test'; END $$;"
                           "CREATE TRIGGER refuse BEFORE INSERT ON WYST_UKD FOR EACH ROW EXECUTE FUNCTION refuse();"));
        TestMessageBoxes boxes;
        Opis o;
        o.SetNewType(1, 0, Conn());
        FillBook(o);
        QVERIFY(!(quiet ? o.SaveQuiet() : o.Save()));
        QCOMPARE(Written(), before);
        QVERIFY(o.isNew);
        QCOMPARE(o.GetId(), 0);
        QVERIFY(o.GetLastError().startsWith("Błąd zapisu opisu"));
        if (quiet) {
            QCOMPARE(boxes.count(), 0);
            QVERIFY(LogText().contains("refused by test"));
        } else {
            QVERIFY(boxes.texts().contains("Błąd zapisu opisu"));
        }
        QVERIFY(!Conn()->InTransaction());

        // Once the step works again, the same object saves with every link, each once.
        QVERIFY(m_db->exec("DROP TRIGGER refuse ON WYST_UKD"));
        QVERIFY(quiet ? o.SaveQuiet() : o.Save());
        QCOMPARE(Written(), QString("1/4/4/2/2/1/8"));
    }

    void failingDictionaryStepLeavesNothing()
    {
        QVERIFY(m_db->exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                           "RAISE EXCEPTION 'refused by test'; END $$;"
                           "CREATE TRIGGER refuse BEFORE INSERT ON SERIA FOR EACH ROW EXECUTE FUNCTION refuse();"));
        const QString before = Written();
        TestMessageBoxes boxes;
        Opis o;
        o.SetNewType(1, 0, Conn());
        FillBook(o);
        QVERIFY(!o.Save());
        QCOMPARE(Written(), before);
        QCOMPARE(boxes.texts(), (QStringList{"Opis: Błąd dodania tytułu serii", "Błąd zapisu opisu"}));
    }

    // A rewrite that fails half-way inside a transaction the caller holds takes back all of its own work
    // (the row update, the headings it added, the links it made) and none of the caller's, which commits.
    void failingRewriteInsideCallersTransaction()
    {
        TestMessageBoxes boxes;
        Opis o;
        o.SetNewType(1, 0, Conn());
        FillBook(o);
        QVERIFY(o.Save());
        const int id = o.GetId();
        const QString linksOf = QString("SELECT (SELECT count(*) FROM WYST_TYT WHERE WST_OPIS_ID = %1) || '/' || "
                                        "(SELECT count(*) FROM WYST_UKD WHERE WST_OPIS_ID = %1) || '/' || "
                                        "(SELECT count(*) FROM WYST_HOS WHERE WST_OPIS_ID = %1) || '/' || "
                                        "(SELECT count(*) FROM WYST_SKL WHERE WST_OPIS_ID = %1) || '/' || "
                                        "(SELECT count(*) FROM WYST_SER WHERE WST_OPIS_ID = %1) || '|' || "
                                        "(SELECT OPIS_TYTUL || OPIS_DANE FROM OPIS WHERE OPIS_ID = %1)")
                                    .arg(id);
        const QString before = Scalar(linksOf);
        const QString headings = Scalar("SELECT count(*) FROM HASLA_OS");
        QVERIFY(m_db->exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                           "RAISE EXCEPTION 'refused by test'; END $$;"
                           "CREATE TRIGGER refuse BEFORE INSERT ON WYST_UKD FOR EACH ROW EXECUTE FUNCTION refuse();"));

        QVERIFY(Conn()->BeginTrans());
        // The caller's own work: a statement and a new description saved in the same transaction.
        QVERIFY(m_db->exec("INSERT INTO SERIA (SER_DODAT, SER_TEKST, SER_TYP_DOK, SER_ICON) "
                           "VALUES ('', 'Praca obok', '100000000', 0)"));
        Opis other;
        other.SetNewType(1, 0, Conn());
        other.title = "Inna książka";
        other.authors << "Kowalski, Jan";
        QVERIFY(other.SaveQuiet());
        // The rewrite changes the title, adds a heading and a classification number whose link fails.
        Opis loaded;
        QVERIFY(loaded.Load(id, Conn()) == Loaded::Row);
        loaded.quiet = true;
        loaded.title = "Zmieniony tytuł";
        loaded.authors << "Zupełnie Nowy, Autor";
        loaded.ukd = "94(438)";
        QVERIFY(!loaded.SaveAndRebuildIndexes());
        QVERIFY(Conn()->InTransaction());
        QVERIFY(Conn()->CommitTrans());

        // Read from a connection of its own: what was committed.
        CSQLConnection reader;
        reader.SetDSN(m_db->connectionString());
        QVERIFY(reader.Open());
        auto committed = [&](const QString& sql) {
            CSQLQuery q;
            q.SetConnection(&reader);
            QString out;
            if (!q.ExecScalarString(out, sql))
                out.clear(); // a failure reads as no value
            return out;
        };
        QCOMPARE(committed(linksOf), before);
        QCOMPARE(committed("SELECT count(*) FROM HASLA_OS"), headings);
        QCOMPARE(committed("SELECT count(*) FROM SERIA WHERE SER_TEKST = 'Praca obok'"), QString("1"));
        QCOMPARE(committed(QString("SELECT OPIS_TYTUL || '|' || (SELECT count(*) FROM WYST_HOS WHERE WST_OPIS_ID = %1) "
                                   "FROM OPIS WHERE OPIS_ID = %1").arg(other.GetId())),
                 QString("Inna książka|1"));
        QCOMPARE(boxes.count(), 0);
        QVERIFY(!Conn()->InTransaction());
    }

    void quietSaveOnWorkerThread()
    {
        TestMessageBoxes boxes;
        CSQLConnection* conn = Conn();
        bool ok = false;
        int id = 0;
        QThread* worker = QThread::create([&]() {
            Opis o;
            o.SetNewType(7, 0, conn);
            o.title = "Przegląd Historyczny";
            o.bookKindNull = false;
            o.bookKindId = 1;
            o.issn = "0033-2186";
            ok = o.SaveQuiet();
            id = o.GetId();
        });
        worker->start();
        QVERIFY(worker->wait(60000));
        delete worker;
        QVERIFY(ok);
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(Scalar(QString("SELECT COALESCE(OPIS_RKS_ID::text, 'NULL') || '|' || OPIS_OZN_TOMU || '|' || OPIS_TYP "
                                "FROM OPIS WHERE OPIS_ID = %1").arg(id)),
                 QString("NULL||70"));
    }

    void storedColumnsByType()
    {
        TestMessageBoxes boxes;
        Opis article;
        article.SetNewType(6, 0, Conn());
        article.title = QString("Bardzo długi tytuł artykułu, który nie mieści się w pięćdziesięciu znakach");
        article.hostTitle = "Pamiętnik Literacki";
        article.hostVolume = "R. 95, z. 3 i dalsze";
        article.volumeNumber = "nie ten";
        article.bookKindNull = false;
        article.bookKindId = 2;
        QVERIFY(article.Save());
        QCOMPARE(Scalar(QString("SELECT OPIS_TYTUL || '|' || OPIS_OZN_TOMU || '|' || OPIS_RKS_ID FROM OPIS WHERE OPIS_ID = %1")
                            .arg(article.GetId())),
                 article.title.left(50) + "|R. 95, z. |2");
        // The host title is a title term of an article.
        QCOMPARE(Scalar("SELECT count(*) FROM KAT_TYTUL WHERE KTYT_TEKST = 'Pamiętnik Literacki'"), QString("1"));

        // A work with no main entry and no title takes both from its first co-published item.
        Opis together;
        together.SetNewType(1, 0, Conn());
        auto* item = new CCoPublishedItem;
        item->SetTitle("Pierwszy utwór");
        item->AddIdentifier("Kowalski, Jan");
        together.coPublished.append(item);
        QVERIFY(together.Save());
        QCOMPARE(Scalar(QString("SELECT OPIS_TYTUL || '|' || OPIS_AUTOR FROM OPIS WHERE OPIS_ID = %1").arg(together.GetId())),
                 QString("Pierwszy utwór|Kowalski, Jan"));
        QCOMPARE(boxes.count(), 0);
    }

    void volumeResponsibilitySurvivesSave()
    {
        Opis o;
        o.SetNewType(1, 1, Conn());
        o.title = "Dzieła";
        o.volumeNumber = "T. 3";
        o.volumeTitle = "Dramaty";
        o.volumeResponsibility = "oprac. Anna Nowak";
        QVERIFY(o.Save());
        Opis back;
        QVERIFY(back.Load(o.GetId(), Conn()) == Loaded::Row);
        QCOMPARE(back.typeCode, 11);
        QCOMPARE(back.volumeResponsibility, QString("oprac. Anna Nowak"));
        QCOMPARE(back.volumeTitle, QString("Dramaty"));
        QCOMPARE(Scalar(QString("SELECT OPIS_OZN_TOMU FROM OPIS WHERE OPIS_ID = %1").arg(o.GetId())), QString("T. 3"));
    }

    void storedDescriptionIsNotWrittenAgain()
    {
        Opis o;
        o.SetNewType(1, 0, Conn());
        FillBook(o);
        QVERIFY(o.Save());
        const QString before = Written() + Scalar("SELECT OPIS_DANE FROM OPIS");
        Opis loaded;
        QVERIFY(loaded.Load(o.GetId(), Conn()) == Loaded::Row);
        loaded.authors << "Zupełnie Nowy, Autor";
        QVERIFY(loaded.ZapiszOpis(false));
        QCOMPARE(Written() + Scalar("SELECT OPIS_DANE FROM OPIS"), before);
    }

    void takeOverOfBankDescription()
    {
        TestDb::Fresh bank(TestDb::Kind::Bank);
        QVERIFY(bank.ok());
        const QString text = "001  avey2000\r\n100  aNowak, Piotr\r\n245  aKamienie na szaniec\rcAleksander Kamiński\r\n"
                             "650  aHarcerstwo\rxhistoria\r\n650  aPoezja polska\r\n700  aMickiewicz, Adam\r\n";
        const QString bankId = bank.scalar("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_DANE) VALUES (10, 'Kamienie', '" +
                                           QString(text).replace("'", "''") + "') RETURNING OPIS_ID");
        TestMessageBoxes boxes;
        Opis o;
        QVERIFY(o.LoadFromBank(bankId.toInt(), Conn(), &bank.connection(), 1) == Loaded::Row);
        QCOMPARE(o.authors, (QStringList{"Nowak, Piotr", "Mickiewicz, Adam"}));
        QCOMPARE(o.subjects, (QStringList{"Harcerstwo - historia", "Poezja polska"}));
        QVERIFY(o.SaveQuiet());
        QCOMPARE(boxes.count(), 0);
        const QString stored = Scalar(QString("SELECT OPIS_DANE FROM OPIS WHERE OPIS_ID = %1").arg(o.GetId()));
        QCOMPARE(stored, QString("001  avey2000\r\n100  a101\r\n245  aKamienie na szaniec\rcAleksander Kamiński\r\n"
                                 "650  a101\r\n650  a1\r\n700  a1\r\n"));

        Opis missing;
        QVERIFY(missing.LoadFromBank(999999, Conn(), &bank.connection(), 1) == Loaded::NoRow);
        QCOMPARE(boxes.texts(), QStringList{"Opis.Init: Opis o id = 999999 nie istnieje."});
    }
};

QTEST_GUILESS_MAIN(TestOpisSave)
#include "tst_opis_save.moc"
