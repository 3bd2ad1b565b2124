// The step modules of the upgrade library: the split of a heading's combined text into prefix and text,
// and the statement procedures, which take their source only from the fixed list.
#include "VEYDBUpgrade/CCatalogueModule.h"
#include "VEYDBUpgrade/CCataloguingModule.h"
#include "tests/support/TestDb.h"

#include <QTemporaryDir>
#include <QFile>
#include <QtTest>

class TestDbUpgradeSteps : public QObject {
    Q_OBJECT

private slots:
    void headingSplit_data()
    {
        QTest::addColumn<QString>("combined");
        QTest::addColumn<bool>("codePage");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("text");
        QTest::newRow("national letters, ASCII") << "(Łódź" << false << "(Łó" << "dź";
        QTest::newRow("national letters, code page") << "(Łódź" << true << "(" << "Łódź";
        QTest::newRow("no prefix") << "Mickiewicz Adam" << false << "" << "Mickiewicz Adam";
        QTest::newRow("digits") << "1984" << true << "" << "1984";
        QTest::newRow("punctuation after the first letter") << "[s.l.]" << false << "[" << "s.l.]";
        QTest::newRow("ten characters at most") << "...........abc" << true << ".........." << ".abc";
        QTest::newRow("empty") << "" << true << "" << "";
    }
    void headingSplit()
    {
        QFETCH(QString, combined);
        QFETCH(bool, codePage);
        QFETCH(QString, prefix);
        QFETCH(QString, text);
        const HeadingSplit s = CCataloguingModule::SplitHeading(combined, codePage);
        QCOMPARE(s.prefix, prefix);
        QCOMPARE(s.text, text);
    }

    void statementProcedures()
    {
        QTemporaryDir home;
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        QDir().mkpath(home.path() + QStringLiteral("/Korfin/VEY Lumetra/LOG"));
        TestDb::Fresh db(TestDb::Kind::Main);
        QVERIFY(db.ok());
        for (const QString& name : CCatalogueModule::ProcedureNames()) {
            QString error;
            QVERIFY2(db.exec(CCatalogueModule::ProcedureSql(name), &error), qPrintable(name + QLatin1Char(' ') + error));
        }
        QVERIFY(db.exec(QStringLiteral("INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL) VALUES (1, 11, 'A'), (2, 11, 'B'), (3, 21, 'C');"
                                       "INSERT INTO ZESTAW (ZST_ID, ZST_NAZWA) VALUES (5, 'Lektury');"
                                       "INSERT INTO WYST_ZST (WST_ZST_ID, WST_OPIS_ID) VALUES (5, 1)")));
        QCOMPARE(db.scalar(QStringLiteral("SELECT retcount FROM vey_zestawienie_add_all_check('opis', 'opis_typ = 11', 5)")),
                 QStringLiteral("1"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT vey_zestawienie_add_all('OPIS', 'opis_typ = 11 or opis_tytul = ''C''', 5)")),
                 QStringLiteral("0"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT string_agg(wst_opis_id::text, ',' ORDER BY wst_opis_id) FROM wyst_zst")),
                 QStringLiteral("1,2,3"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT retcount FROM vey_zestawienie_remove_all_check('k_zestaw', 'wst_zst_id = 5', 5)")),
                 QStringLiteral("3"));
        // Only the tables and views of the list, and one condition: nothing else runs.
        QCOMPARE(db.scalar(QStringLiteral("SELECT vey_zestawienie_add_all('param', 'true', 5)")), QStringLiteral("1"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT vey_zestawienie_remove_all('opis', 'true; DELETE FROM opis', 5)")),
                 QStringLiteral("1"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM opis")), QStringLiteral("3"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT vey_zestawienie_remove_all('opis', 'opis_tytul = ''a;b'' or opis_id = 2', 5)")),
                 QStringLiteral("0"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT string_agg(wst_opis_id::text, ',' ORDER BY wst_opis_id) FROM wyst_zst")),
                 QStringLiteral("1,3"));
        // A condition that is more than the program writes: a function call or a subquery.
        QCOMPARE(db.scalar(QStringLiteral("SELECT vey_zestawienie_add_all('opis', 'pg_sleep(0) IS NOT NULL', 5)")), QStringLiteral("1"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT vey_zestawienie_remove_all('opis', 'opis_id IN (SELECT par_int FROM param)', 5)")),
                 QStringLiteral("1"));
    }

    // The statement procedures of the step are the texts of the schema script of a new database.
    void statementProceduresComeFromTheScript()
    {
        QFile f(QStringLiteral(VEY_SOURCE_DIR "/sql/vey2000.sql"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString script = QString::fromUtf8(f.readAll());
        for (const QString& name : CCatalogueModule::ProcedureNames()) {
            if (!name.startsWith(QLatin1String("vey_zestawienie_")))
                continue;
            const QString sql = CCatalogueModule::ProcedureSql(name);
            QVERIFY2(sql.startsWith(QStringLiteral("CREATE OR REPLACE FUNCTION %1(").arg(name)), qPrintable(name));
            QVERIFY2(sql.endsWith(QLatin1String("$$")), qPrintable(name));
            QVERIFY2(script.contains(QStringLiteral("CREATE") + sql.mid(int(qstrlen("CREATE OR REPLACE"))) + QLatin1Char(';')),
                     qPrintable(name));
        }
    }
};

QTEST_GUILESS_MAIN(TestDbUpgradeSteps)
#include "tst_dbupgrade_steps.moc"
