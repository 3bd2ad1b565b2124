#pragma once
// The frame the authority tests share: a temporary home for the application's files, a fresh copy of
// the main database for every test function, and the small helpers their fixtures use.
//
// A test class derives from it (with its own Q_OBJECT) and overrides Prepare() to add its fixture rows
// or reset state before every test function.

#include "tests/support/TestDb.h"

#include <QDir>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class AuthorityTestCase : public QObject {
    Q_OBJECT
protected:
    QTemporaryDir m_home;
    std::unique_ptr<TestDb::Fresh> m_db;
    CSQLConnection* Conn() { return &m_db->connection(); }

    // Runs after the fresh database has opened, before every test function.
    virtual void Prepare() {}

    // A record text: the fields joined by CR LF, ending with one.
    static QString Rec(const QStringList& fields) { return fields.join("\r\n") + "\r\n"; }

    // Makes every insert into and update of the table fail.
    void FailWrites(const QString& table)
    {
        QVERIFY(m_db->exec("CREATE FUNCTION refuse_write() RETURNS trigger LANGUAGE plpgsql AS "
                           "$$BEGIN RAISE EXCEPTION 'write refused'; END$$;"
                           "CREATE TRIGGER refuse BEFORE INSERT OR UPDATE ON " + table +
                           " FOR EACH ROW EXECUTE FUNCTION refuse_write();"));
    }

    // Makes the updates of description texts fail where the condition (on NEW) holds; the trigger is
    // called refuse.
    void RefuseTextUpdates(const QString& condition)
    {
        QVERIFY(m_db->exec("CREATE FUNCTION refuse_text() RETURNS trigger LANGUAGE plpgsql AS "
                           "$$BEGIN IF " + condition + " THEN RAISE EXCEPTION 'text refused'; END IF; RETURN NEW; END$$;"
                           "CREATE TRIGGER refuse BEFORE UPDATE ON OPIS FOR EACH ROW EXECUTE FUNCTION refuse_text();"));
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        QDir().mkpath(m_home.path() + "/Korfin/VEY Lumetra/LOG");
    }
    void init()
    {
        m_db = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main);
        QVERIFY(m_db->ok());
        Prepare();
    }
    void cleanup() { m_db.reset(); }
};
