// The ordering module of the start-up is loaded from the program's folder only: a module left in the
// folder the program is started from is never loaded (it would run as the librarian and receive the
// database password).
#include "app/startup/CVEY2000App.h"
#include "tests/support/TestMessageBoxes.h"

#include <QTemporaryDir>
#include <QtTest>

class TestOrderingModule : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    QString trace() const
    {
        QFile f(m_dir.filePath("trace"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }
    static bool copyModule(const QString& folder)
    {
        QDir().mkpath(folder + "/modules");
        QFile::remove(folder + "/modules/veyzam.so");
        return QFile::copy(QStringLiteral(VEYZAM_STANDIN), folder + "/modules/veyzam.so");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("XDG_DATA_HOME", m_dir.filePath("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
        qputenv("VEYZAM_TRACE", m_dir.filePath("trace").toUtf8());
        QDir().mkpath(m_dir.filePath("program"));
        QDir().mkpath(m_dir.filePath("cwd"));
        qputenv("VEY_PROGRAM_DIR", m_dir.filePath("program").toUtf8());
        QVERIFY(QDir::setCurrent(m_dir.filePath("cwd")));
        QVERIFY(copyModule(m_dir.filePath("cwd"))); // planted where the program is started
    }

    void plantedModuleIsNotLoaded()
    {
        TestMessageBoxes boxes;
        CVEY2000App app;
        app.m_sqlUser = "vey";
        app.m_sqlPassword = "Tajne-1";
        app.StartOrderingModule();
        QCOMPARE(trace(), QString());
        QVERIFY(!app.m_orderingModule);
        QCOMPARE(boxes.count(), 0); // no module in the program's folder: nothing is said
    }

    void moduleOfTheProgramFolderIsLoaded()
    {
        QVERIFY(copyModule(m_dir.filePath("program")));
        TestMessageBoxes boxes;
        CVEY2000App app;
        app.m_sqlUser = "vey";
        app.m_sqlPassword = "Tajne-1";
        app.StartOrderingModule();
        QCOMPARE(boxes.count(), 0);
        QVERIFY(app.m_orderingModule);
        const QString loaded = trace().section('|', 0, 0);
        QCOMPARE(QFileInfo(loaded).canonicalFilePath(),
                 QFileInfo(m_dir.filePath("program/modules/veyzam.so")).canonicalFilePath());
        QCOMPARE(trace().section('|', 1), QString("vey|VEY2000"));
    }
};

QTEST_MAIN(TestOrderingModule)
#include "tst_checks_orderingmodule.moc"
