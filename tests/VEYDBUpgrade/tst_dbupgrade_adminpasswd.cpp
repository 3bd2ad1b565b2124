// The upgrade library's administrator password setting: a value found in clear is rewritten protected,
// and never replaced by an empty one when the key to protect it cannot be had.
#include "db/AppPaths.h"
#include "VEYDBUpgrade/CUpgradeLibrary.h"
#include "db/VeySecret.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TestUpgradeAdminPassword : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString Stored() const
    {
        QSettings ini(VeyPaths::IniFilePath(), QSettings::IniFormat);
        return ini.value(QStringLiteral("VEYDBUpgrade/AdminPasswd")).toString();
    }

    void Store(const QString& value)
    {
        QSettings ini(VeyPaths::IniFilePath(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("VEYDBUpgrade/AdminPasswd"), value);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/cfg")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/data")));
        QDir().mkpath(m_dir.path() + QStringLiteral("/cfg"));
    }

    void clearValueKeptWhenKeyUnusable()
    {
        // A damaged key file: nothing can be protected with it.
        const QString key = m_dir.path() + QStringLiteral("/short.key");
        QFile f(key);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("c2hvcnQ=\n");
        f.close();
        QCOMPARE(chmod(QFile::encodeName(key).constData(), 0600), 0);
        VeySecret::SetKeyFilePath(key);
        QCOMPARE(VeySecret::Protect(QStringLiteral("x")), QString());

        Store(QStringLiteral("Admin#Hasło1"));
        QCOMPARE(CUpgradeLibrary::AdminPassword(), QStringLiteral("Admin#Hasło1"));
        QCOMPARE(Stored(), QStringLiteral("Admin#Hasło1"));

        // With a usable key it is rewritten protected.
        VeySecret::SetKeyFilePath(m_dir.path() + QStringLiteral("/good.key"));
        QCOMPARE(CUpgradeLibrary::AdminPassword(), QStringLiteral("Admin#Hasło1"));
        const QString stored = Stored();
        QVERIFY(VeySecret::IsProtected(stored));

        // A protected value whose key is missing reads as empty and stays as it is.
        VeySecret::SetKeyFilePath(m_dir.path() + QStringLiteral("/missing.key"));
        QCOMPARE(CUpgradeLibrary::AdminPassword(), QString());
        QCOMPARE(Stored(), stored);
        QVERIFY(!VeySecret::LastError().isEmpty());
        VeySecret::SetKeyFilePath(QString());
    }
};

QTEST_GUILESS_MAIN(TestUpgradeAdminPassword)
#include "tst_dbupgrade_adminpasswd.moc"
