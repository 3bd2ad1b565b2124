#include "VeySecret.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TestSecret : public QObject {
    Q_OBJECT
private slots:
    void roundTripAndKeyFile()
    {
        QTemporaryDir dir;
        VeySecret::SetKeyFilePath(dir.path() + "/k.key");
        const QString stored = VeySecret::Protect("Tajne hasło!");
        QVERIFY(VeySecret::IsProtected(stored));
        QVERIFY(!stored.contains("Tajne"));
        QVERIFY(VeySecret::Protect("Tajne hasło!") != stored); // a new nonce each time
        struct stat st;
        QCOMPARE(stat(QFile::encodeName(dir.path() + "/k.key").constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);

        QString clear;
        bool wasClear = true;
        QVERIFY(VeySecret::Unprotect(stored, clear, &wasClear));
        QCOMPARE(clear, QString("Tajne hasło!"));
        QVERIFY(!wasClear);

        // A value found in clear text is read as it is and marked for rewriting.
        QVERIFY(VeySecret::Unprotect("plain", clear, &wasClear));
        QCOMPARE(clear, QString("plain"));
        QVERIFY(wasClear);

        // Another machine's key cannot read it; a tampered value is refused.
        VeySecret::SetKeyFilePath(dir.path() + "/other.key");
        QVERIFY(!VeySecret::Unprotect(stored, clear));
        VeySecret::SetKeyFilePath(dir.path() + "/k.key");
        QString tampered = stored;
        tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
        QVERIFY(!VeySecret::Unprotect(tampered, clear));
        QCOMPARE(VeySecret::Protect(""), QString());
        VeySecret::SetKeyFilePath(QString());
    }
};

QTEST_GUILESS_MAIN(TestSecret)
#include "tst_secret.moc"
