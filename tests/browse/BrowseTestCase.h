#pragma once
// The frame the statement tests share: a temporary home for the application's files, and fresh copies
// of the main database and the description bank for every test function, and reading the windows' grids.

#include "tests/support/TestDb.h"
#include "ui/CVEYGrid.h"

#include <QDir>
#include <QObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class BrowseTestCase : public QObject {
    Q_OBJECT
protected:
    QTemporaryDir m_home;
    std::unique_ptr<TestDb::Fresh> m_db;
    std::unique_ptr<TestDb::Fresh> m_bank;
    CSQLConnection* Main() { return &m_db->connection(); }
    CSQLConnection* Bank() { return &m_bank->connection(); }
    QString LogText() const
    {
        QFile f(m_home.path() + QStringLiteral("/Korfin/VEY Lumetra/LOG/vey.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // The texts of a grid column, top to bottom.
    static QStringList Column(CVEYGrid* g, int column)
    {
        QStringList texts;
        for (int r = 0; r < g->GetRowCount(); ++r)
            texts << g->GetCellText(column, r);
        return texts;
    }
    // Selects the first row whose column holds the text, as a click would; false when none does.
    static bool GoTo(CVEYGrid* g, int column, const QString& text)
    {
        for (int r = 0; r < g->GetRowCount(); ++r)
            if (g->GetCellText(column, r) == text) {
                g->SetCurRow(r);
                emit g->SelChange(r, g);
                return true;
            }
        return false;
    }

    virtual void Prepare() {}
    // Whether the test function about to run needs a description bank as well.
    virtual bool NeedsBank() const { return true; }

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
        if (NeedsBank()) {
            m_bank = std::make_unique<TestDb::Fresh>(TestDb::Kind::Bank);
            QVERIFY(m_bank->ok());
        }
        Prepare();
    }
    void cleanup()
    {
        m_db.reset();
        m_bank.reset();
    }
};
