#pragma once
// The frame the editor tests share: a temporary home for the application's files, the settings object
// the pages read the cataloguing options from, a fresh main database with a few dictionary rows for every
// test function, and the stored fixtures of tests/editor/data.

#include "catalog/Opis.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "tests/support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class EditorTestCase : public QObject {
    Q_OBJECT
protected:
    QTemporaryDir m_home;
    std::unique_ptr<TestDb::Fresh> m_db;
    CProgramSettings m_settings;

    CSQLConnection* Conn() { return &m_db->connection(); }
    QString Scalar(const QString& sql) { return m_db->scalar(sql); }

    // The cataloguing options: add publishers, places, statements of responsibility.
    void SetOptions(int publishers, int places, int responsibility)
    {
        m_settings.m_nCatalogOption[CProgramSettings::CAT_ADD_PUBLISHERS] = publishers;
        m_settings.m_nCatalogOption[CProgramSettings::CAT_ADD_PLACES] = places;
        m_settings.m_nCatalogOption[CProgramSettings::CAT_ADD_RESPONSIBILITY] = responsibility;
    }

    static QString Fixture(const QString& name)
    {
        QFile f(QStringLiteral(VEY_SOURCE_DIR "/tests/editor/data/") + name);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Stores a record text as a description of the type; its OPIS_ID.
    int Store(int type, const QString& text)
    {
        return Scalar(QStringLiteral("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_DANE) VALUES (%1, 'x', '%2') RETURNING OPIS_ID")
                          .arg(QString::number(type), QString(text).replace("'", "''")))
            .toInt();
    }
    // Stores a record text as a description saved with its indexes; its OPIS_ID.
    int StoreLinked(int type, const QString& text)
    {
        const int raw = Store(type, text);
        Opis o;
        if (o.Load(raw, Conn()) != Loaded::Row)
            return 0;
        o.isCopy = true;
        if (!o.Save())
            return 0;
        m_db->exec(QStringLiteral("DELETE FROM OPIS WHERE OPIS_ID = %1").arg(raw));
        return o.GetId();
    }
    QString StoredText(int id) { return Scalar(QStringLiteral("SELECT OPIS_DANE FROM OPIS WHERE OPIS_ID = %1").arg(id)); }
    QString Dictionary(const QString& table, const QString& prefix)
    {
        return Scalar(QStringLiteral("SELECT COALESCE(string_agg(%2_TEXT, '#' ORDER BY %2_ID), '') FROM %1").arg(table, prefix));
    }
    // Makes every insert into and update of the table fail.
    void FailWrites(const QString& table)
    {
        QVERIFY(m_db->exec("CREATE FUNCTION refuse_write() RETURNS trigger LANGUAGE plpgsql AS "
                           "$$BEGIN RAISE EXCEPTION 'write refused'; END$$;"
                           "CREATE TRIGGER refuse BEFORE INSERT OR UPDATE ON " + table +
                           " FOR EACH ROW EXECUTE FUNCTION refuse_write();"));
    }

    virtual void Prepare() {}

private slots:
    void initTestCase()
    {
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        QDir().mkpath(m_home.path() + "/Korfin/VEY Lumetra/LOG");
        VeyApp().m_schemaVersion = 227;
        VeyApp().m_settings = &m_settings;
    }
    void init()
    {
        SetOptions(0, 0, 0);
        m_db = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main);
        QVERIFY(m_db->ok());
        QVERIFY(m_db->exec(
            "INSERT INTO HASLA_OS (HOS_ID, HOS_FLAGA, HOS_KATAL, HOS_DODAT, HOS_TEKST, HOS_TYP_DOK, HOS_ICON) VALUES "
            "(1, 'F', 'F', '', 'Mickiewicz, Adam', '100000000', 2), (2, 'F', 'F', '', 'Kowalski, Jan', '100000000', 2), "
            "(3, 'F', 'F', '', 'Chopin, Fryderyk', '100000000', 2);"
            "INSERT INTO SLOWA_KL (SKL_ID, SKL_KATAL, SKL_TEMAT, SKL_DODAT, SKL_TEKST, SKL_TYP_DOK, SKL_ODSYLACZ, SKL_ICON) "
            "VALUES (1, 'F', 'Poezja polska', '', 'Poezja polska', '100000000', 0, 0), "
            "(2, 'F', 'Historia - Polska - 19 w.', '', 'Historia - Polska - 19 w.', '100000000', 0, 0), "
            "(3, 'F', 'Muzyka fortepianowa', '', 'Muzyka fortepianowa', '100000000', 0, 0);"
            "INSERT INTO SERIA (SER_ID, SER_DODAT, SER_TEKST, SER_TYP_DOK, SER_ICON) VALUES "
            "(1, '', 'Biblioteka Narodowa', '100000000', 0);"
            "SELECT setval(pg_get_serial_sequence('hasla_os', 'hos_id'), 100);"
            "SELECT setval(pg_get_serial_sequence('slowa_kl', 'skl_id'), 100);"
            "SELECT setval(pg_get_serial_sequence('seria', 'ser_id'), 100);"));
        Prepare();
    }
    void cleanup() { m_db.reset(); }
    void cleanupTestCase() { VeyApp().m_settings = nullptr; }
};
