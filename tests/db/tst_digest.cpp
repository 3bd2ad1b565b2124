// The reader password digest against fixed vectors: changing them breaks every stored password.

#include "db/PasswordDigest.h"

#include <QRegularExpression>
#include <QtTest>

#include <cstring>

// Each expected value is a literal, not something computed here, so a change in the algorithm
// cannot adjust its own expectation.
class TestDigest : public QObject {
    Q_OBJECT
private slots:
    void seeds()
    {
        const unsigned char expected[4] = {0x17, 0x54, 0x91, 0xCE};
        for (int pass = 0; pass < 4; ++pass)
            QCOMPARE(PasswordDigestSeed(pass), expected[pass]);
    }

    void vectors_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("digest");
        // An empty password still has a full digest of 32 zeros, not an empty string.
        QTest::newRow("empty") << "" << "00000000000000000000000000000000";
        QTest::newRow("a") << "a" << "b966d40956b3c423bdbdf21c4669be79";
        QTest::newRow("haslo") << "haslo" << "e81db29138b258ae923360ae1a094333";
        QTest::newRow("Haslo") << "Haslo" << "29dc9d95f97377aa53f24faadbc86c37";
        // The encoding decides the digest: these six letters are six bytes in code page 1250 but
        // ten in UTF-8.
        QTest::newRow("polish letters, digested as code page 1250") << "zażółć" << "e41dfb1abd7e69e756dadee02338475f";
        QTest::newRow("mixed") << "Kowalski2024!" << "5d136ec04c03323d7f33d73a3ded6b08";
    }
    void vectors()
    {
        QFETCH(QString, password);
        QFETCH(QString, digest);
        const QString d = MakePasswordDigest(password);
        QCOMPARE(d, digest);
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(d).hasMatch());
    }

    void buffer()
    {
        char out[40];
        // The filler makes every byte the call writes visible. The digest needs 33 bytes: 32
        // digits and the terminator.
        std::memset(out, 'x', sizeof out);
        const unsigned char bytes[] = {'h', 'a', 's', 'l', 'o'};
        // The bytes have no terminator, so the length must be passed. The result has to equal the
        // "haslo" row above, which keeps both overloads in step.
        QCOMPARE(MakePasswordDigest(out, bytes, 5), out);
        QCOMPARE(QByteArray(out), QByteArray("e81db29138b258ae923360ae1a094333"));
        QCOMPARE(out[32], '\0');
        QCOMPARE(out[33], 'x'); // nothing written past the terminator
    }

    void plainRegisterWithSeedZero()
    {
        // Seed 0 is the CRC-32 register started at 0 and not inverted: not the usual check value cbf43926.
        const QByteArray b = "123456789";
        QCOMPARE(CrcSeededPass(reinterpret_cast<const unsigned char*>(b.constData()), 9, 0), 0x2dfd2d88u);
    }

    void oneByteChangesEveryGroup()
    {
        const QString a = MakePasswordDigest(QStringLiteral("haslo1")), b = MakePasswordDigest(QStringLiteral("haslo2"));
        // The digest is compared in its four groups of eight digits, because comparing it whole
        // would pass even if only one group had changed.
        for (int g = 0; g < 4; ++g)
            QVERIFY(a.mid(8 * g, 8) != b.mid(8 * g, 8));
    }
};

QTEST_GUILESS_MAIN(TestDigest)
#include "tst_digest.moc"
