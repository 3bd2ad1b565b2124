#pragma once
// The frame the repository tests share: a temporary home for the program's log, a fresh repository and a
// fresh library database for the test program, and the repository emptied down to one school.

#include "db/AppContext.h"
#include "tests/support/TestDb.h"

#include <QDir>
#include <QObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class RepositoryTestCase : public QObject {
    Q_OBJECT
protected:
    std::unique_ptr<TestDb::Fresh> repo, lib;
    int school = 0;
    QTemporaryDir home;

    // Empties the repository's reader tables and adds the school "SP 1" with its change date; false when a
    // statement failed.
    bool EmptyRepository(const QString& changed)
    {
        if (!repo->exec("TRUNCATE uCzytl, uSzkola, uSzkCzytl, uZaleglosci RESTART IDENTITY"))
            return false;
        school = repo->scalar(QStringLiteral("INSERT INTO uSzkola (nazwa, DATAM) VALUES ('SP 1', '%1') RETURNING id").arg(changed))
                     .toInt();
        return school > 0;
    }

private slots:
    void initTestCase()
    {
        VeyApp().m_workingFolder = home.path() + "/Korfin/VEY Lumetra";
        QDir().mkpath(VeyApp().m_workingFolder + "/LOG");
        repo = std::make_unique<TestDb::Fresh>(TestDb::Kind::Repository);
        lib = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main);
        QVERIFY(repo->ok() && lib->ok());
    }
    void cleanupTestCase()
    {
        repo.reset();
        lib.reset();
    }
};
