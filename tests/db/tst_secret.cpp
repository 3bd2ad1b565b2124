/*
 * Checks that VeySecret encrypts texts with a key held in a file and refuses key files that are
 * missing, damaged, open to others or owned by someone else. Protect() makes the key on first use,
 * while Unprotect() only ever reads it, and LastError() tells why the last call failed. The key
 * path is state shared by the whole process, so each test points it into its own temporary
 * directory and resets it at the end.
 */
#include "db/VeySecret.h"

#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray Native(const QString& path)
{
    // Callers take constData() within the call that uses it; the returned array lives just until
    // that call ends, so the pointer must not be stored.
    return QFile::encodeName(path);
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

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
        // The new character always differs from the old one, and the length stays the same.
        tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
        QVERIFY(!VeySecret::Unprotect(tampered, clear));
        // An empty text gives an empty result, which is also what a failure returns; LastError()
        // tells the two apart.
        QCOMPARE(VeySecret::Protect(""), QString());
        VeySecret::SetKeyFilePath(QString());
    }

    // A missing key is never made afresh to read a value: the value stays unreadable and that is said.
    void missingKeyIsReportedNotRemade()
    {
        QTemporaryDir dir;
        const QString key = dir.path() + "/k.key";
        VeySecret::SetKeyFilePath(key);
        const QString stored = VeySecret::Protect("hasło");
        QVERIFY(!stored.isEmpty());
        const QByteArray before = ReadAll(key);
        QVERIFY(QFile::remove(key));

        // Starts filled to show that a failed read empties the variable and does not leave old
        // text to pass for the secret.
        QString clear = "x";
        QVERIFY(!VeySecret::Unprotect(stored, clear));
        QVERIFY(clear.isEmpty());
        QVERIFY(VeySecret::LastError().contains("Brak pliku klucza"));
        QVERIFY(VeySecret::LastError().contains(key));
        QVERIFY(!QFile::exists(key));

        // The key back in place: the value reads again.
        QFile f(key);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(before);
        f.close();
        // The file was created anew with default permissions, which may let others read it; the
        // key would then be refused even with the right bytes.
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY(VeySecret::Unprotect(stored, clear));
        QCOMPARE(clear, QString("hasło"));
        QVERIFY(VeySecret::LastError().isEmpty());

        // A new key made later (to protect another value) cannot read it either, and says so.
        QVERIFY(QFile::remove(key));
        // Protect() does create a key where none exists, so values stored under the lost one stay
        // unreadable from then on.
        QVERIFY(!VeySecret::Protect("inne").isEmpty());
        QVERIFY(!VeySecret::Unprotect(stored, clear));
        QVERIFY(VeySecret::LastError().contains("nie można odczytać"));
        VeySecret::SetKeyFilePath(QString());
    }

    // A key file that others can read, that is not a plain file, or that is short is refused, and neither
    // reading nor protecting changes it.
    void unsafeOrDamagedKeyIsRefused_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("said");
        QTest::newRow("readable by the group") << "mode640" << "prawa 640";
        QTest::newRow("readable by everyone") << "mode644" << "prawa 644";
        QTest::newRow("a symbolic link") << "symlink" << "dowiązaniem";
        QTest::newRow("cut short") << "short" << "uszkodzony";
        QTest::newRow("empty") << "empty" << "uszkodzony";
    }

    void unsafeOrDamagedKeyIsRefused()
    {
        QFETCH(QString, damage);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString key = dir.path() + "/k.key";
        VeySecret::SetKeyFilePath(key);
        const QString stored = VeySecret::Protect("hasło");
        QVERIFY(!stored.isEmpty());
        const QByteArray good = ReadAll(key);
        if (damage == "mode640") {
            QCOMPARE(chmod(Native(key).constData(), 0640), 0);
        } else if (damage == "mode644") {
            QCOMPARE(chmod(Native(key).constData(), 0644), 0);
        } else if (damage == "symlink") {
            // The link leads to a good key with the right mode and owner, so the link itself is
            // the only ground for refusal.
            QVERIFY(QFile::rename(key, dir.path() + "/real.key"));
            QCOMPARE(symlink(Native(dir.path() + "/real.key").constData(), Native(key).constData()), 0);
        } else {
            // Opening truncates the file, which is all the empty case needs; the short case then
            // writes back the first 10 bytes.
            QFile f(key);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            if (damage == "short")
                f.write(good.left(10));
        }
        const QByteArray damaged = ReadAll(key);
        QString clear;
        QVERIFY(!VeySecret::Unprotect(stored, clear));
        QVERIFY2(VeySecret::LastError().contains(said), qPrintable(VeySecret::LastError()));
        // Protect() does not replace a bad key with a new one, as that would make every value
        // stored earlier unreadable.
        QCOMPARE(VeySecret::Protect("nowe"), QString());
        QVERIFY(!VeySecret::LastError().isEmpty());
        QCOMPARE(ReadAll(key), damaged);
        VeySecret::SetKeyFilePath(QString());
    }

    void keyOfAnotherUserIsRefused()
    {
        const passwd* other = getpwnam("nobody");
        if (geteuid() != 0 || !other)
            QSKIP("needs root to give the key file to another user");
        QTemporaryDir dir;
        const QString key = dir.path() + "/k.key";
        VeySecret::SetKeyFilePath(key);
        const QString stored = VeySecret::Protect("hasło");
        // The mode stays 0600 and root can read the file anyway, so only the owner can be the
        // reason for the refusal.
        QCOMPARE(chown(Native(key).constData(), other->pw_uid, other->pw_gid), 0);
        QString clear;
        QVERIFY(!VeySecret::Unprotect(stored, clear));
        QVERIFY(VeySecret::LastError().contains("innego użytkownika"));
        VeySecret::SetKeyFilePath(QString());
    }

    // Processes that start together and find no key all end with one and the same key: none of them reads
    // a file that is still being written, and no temporary file is left behind.
    void concurrentFirstUseSharesOneKey()
    {
        // A race may not show in one try, so it is repeated; each round has a new directory and
        // thus starts without a key.
        for (int round = 0; round < 20; ++round) {
            QTemporaryDir dir;
            const QString key = dir.path() + "/k.key";
            VeySecret::SetKeyFilePath(key);
            constexpr int kProcs = 8;
            // The go pipe is a starting gate: a child's read returns only when no process holds
            // the write end open. That is why each child closes its own copy first; keeping it
            // would leave the children waiting for ever.
            int go[2];
            int results[2];
            QCOMPARE(pipe(go), 0);
            QCOMPARE(pipe(results), 0);
            QList<pid_t> children;
            for (int i = 0; i < kProcs; ++i) {
                const pid_t pid = fork();
                QVERIFY(pid >= 0);
                if (pid == 0) {
                    ::close(go[1]);
                    char c;
                    (void)!::read(go[0], &c, 1); // all start at once
                    // The line break is sent even when Protect() fails, so a failure shows as an
                    // empty line. Writes this short to a pipe are atomic, so lines from different
                    // children do not mix.
                    const QByteArray value = VeySecret::Protect(QStringLiteral("proces %1").arg(i)).toLatin1() + '\n';
                    (void)!::write(results[1], value.constData(), size_t(value.size()));
                    // Skips destructors, so a child does not remove the directory the others are
                    // still using.
                    _exit(0);
                }
                children << pid;
            }
            ::close(go[0]);
            ::close(results[1]);
            ::close(go[1]); // end of file for every child: go
            // Waiting before reading works because eight short lines fit in the pipe's buffer;
            // with far larger output the children would block on writing and this loop on them.
            for (pid_t pid : children) {
                int status = 0;
                waitpid(pid, &status, 0);
                QVERIFY(WIFEXITED(status));
            }
            QByteArray all;
            char buf[4096];
            ssize_t n;
            while ((n = ::read(results[0], buf, sizeof buf)) > 0)
                all.append(buf, qsizetype(n));
            ::close(results[0]);
            const QList<QByteArray> lines = all.split('\n');
            // The text ends with a line break, so the split adds one empty part: 8 + 1 = 9.
            QCOMPARE(lines.size(), kProcs + 1);
            QSet<QString> read;
            for (int i = 0; i < kProcs; ++i) {
                QVERIFY2(!lines[i].isEmpty(), "a process could not protect its value");
                QString clear;
                // Read with the key now on disk, so a child that had encrypted with any other key
                // would be found out here.
                QVERIFY(VeySecret::Unprotect(QString::fromLatin1(lines[i]), clear));
                read.insert(clear);
            }
            // Eight different texts mean that every child's value came through.
            QCOMPARE(read.size(), kProcs);
            // Hidden files are listed too, so a leftover whose name begins with a dot is also
            // caught.
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"k.key"}));
            struct stat st;
            QCOMPARE(stat(Native(key).constData(), &st), 0);
            QCOMPARE(int(st.st_mode & 0777), 0600);
        }
        VeySecret::SetKeyFilePath(QString());
    }
};

QTEST_GUILESS_MAIN(TestSecret)
#include "tst_secret.moc"
