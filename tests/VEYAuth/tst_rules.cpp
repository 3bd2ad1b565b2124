// Password digest vectors, the strength rule, the checks of the password and user dialogs, and how
// the SQL password is held and wiped.
#include "VEYAuth/CVEYAuthApp.h"
#include "db/OdbcCalls.h"
#include "VEYAuth/PasswordRules.h"

#include <QtTest>

// Exercises the password rules and the wiping of secrets under Qt Test. Slots ending in _data fill
// a table, and Qt runs the slot of the same name without that suffix once per row, where QFETCH
// reads the columns by name and type. The other slots stand alone. The dialog checks answer with
// the refusal text, so an empty expected string means the input is accepted. A failed QVERIFY or
// QCOMPARE returns from the slot at once, which matters wherever a slot has to undo something.
class TestAuthRules : public QObject {
    Q_OBJECT
private slots:
    void digest_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("digest");
        QTest::newRow("empty") << "" << "d41d8cd98f00b204e9800998ecf8427e";
        QTest::newRow("abc") << "abc" << "900150983cd24fb0d6963f7d28e17f72";
        // Polish letters are digested as their code page 1250 bytes, not as UTF-8.
        QTest::newRow("cp1250") << "Hasło123" << "a673ac1c4e0eac4369a688e331c30b15";
        QTest::newRow("pangram") << "Zażółć gęślą jaźń" << "4a8c3a1dbd87b7b85a7de5f8a53bb0a1";
        // The same text typed decomposed (z + combining dot and so on) digests as the composed one.
        QTest::newRow("decomposed") << QString("Zażółć gęślą jaźń").normalized(QString::NormalizationForm_D)
                                    << "4a8c3a1dbd87b7b85a7de5f8a53bb0a1";
    }

    // The expected digest is also given to IsPasswordDigest, so the hash output and the form check
    // cannot drift apart.
    void digest()
    {
        QFETCH(QString, password);
        QFETCH(QString, digest);
        QCOMPARE(HashPasswordMD5(password), digest);
        QVERIFY(IsPasswordDigest(digest));
    }

    void codePage()
    {
        // Nineteen characters must give nineteen bytes, in the same order; ł, for example, becomes
        // the single byte B3.
        QCOMPARE(ToCodePage1250(QString::fromUtf8("ĄąĆćĘęŁłŃńÓóŚśŹźŻż€")),
                 QByteArray("\xA5\xB9\xC6\xE6\xCA\xEA\xA3\xB3\xD1\xF1\xD3\xF3\x8C\x9C\x8F\x9F\xAF\xBF\x80"));
        // Characters the code page lacks become "?".
        QCOMPARE(ToCodePage1250(QString::fromUtf8("a✓b😀")), QByteArray("a?b?"));
    }

    // Each step number makes a different stage of the digest fail, and the failure text comes back
    // through the same return value as a digest would.
    void digestFailures_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("text");
        QTest::newRow("context") << 1 << "Error acquiring context";
        QTest::newRow("hash") << 2 << "Error creating hash";
        QTest::newRow("data") << 3 << "Error hashing data";
        QTest::newRow("value") << 4 << "Error getting hash param";
    }

    void digestFailures()
    {
        QFETCH(int, step);
        QFETCH(QString, text);
        SetPasswordDigestFault(step);
        const QString result = HashPasswordMD5("abc");
        // Cleared before the comparisons, because a failed one leaves the slot and the fault would
        // stay set for later rows and tests.
        SetPasswordDigestFault(0);
        QCOMPARE(result, text);
        // Since failure text and digest share one return value, the form check must be able to
        // tell them apart.
        QVERIFY(!IsPasswordDigest(result));
    }

    // A digest is exactly 32 hexadecimal digits in small letters. The last two rows each spoil the
    // valid value in one place only: one digit dropped, or a final "g".
    void digestForm_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("digest");
        QTest::newRow("digest") << "900150983cd24fb0d6963f7d28e17f72" << true;
        QTest::newRow("capitals") << "900150983CD24FB0D6963F7D28E17F72" << false;
        QTest::newRow("marker") << "lawe_csge" << false;
        QTest::newRow("31 digits") << "900150983cd24fb0d6963f7d28e17f7" << false;
        QTest::newRow("not hex") << "900150983cd24fb0d6963f7d28e17f7g" << false;
    }

    void digestForm()
    {
        QFETCH(QString, value);
        QFETCH(bool, digest);
        QCOMPARE(IsPasswordDigest(value), digest);
    }

    // A strong password has at least 8 characters, among them one of A-Z, one of a-z and one that
    // is neither. "Abcde1!" has all three kinds but only 7 characters, so it fails on length
    // alone.
    void strength_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("strong");
        QTest::newRow("8: capital, small, digit") << "Abcdefg1" << true;
        QTest::newRow("digit replaced by small") << "Abcdefgh" << false;
        QTest::newRow("7 characters") << "Abcde1!" << false;
        QTest::newRow("no capital") << "abcdefg1" << false;
        QTest::newRow("no small") << "ABCDEFG1" << false;
        QTest::newRow("mark for digit") << "Abcdefg!" << true;
        QTest::newRow("blank for digit") << "Abcd efg" << true;
        // The ż is outside a-z, so it fills the place of a digit or mark.
        QTest::newRow("Polish letter only other") << "Abcdefgż" << true;
        QTest::newRow("Polish capital is not A-Z") << "żółwieła" << false;
        // Ż supplies the "other" character but not the capital, so the A-Z condition stays unmet.
        QTest::newRow("Polish capital counts as other") << "abcdefgŻ" << false;
        QTest::newRow("long") << "To jest bardzo długie Hasło" << true;
        QTest::newRow("empty") << "" << false;
    }

    void strength()
    {
        QFETCH(QString, password);
        QFETCH(bool, strong);
        QCOMPARE(IsPasswordStrong(password), strong);
    }

    void passChangeChecks_data()
    {
        QTest::addColumn<bool>("oldAsked");
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("refusal");
        const QString weak = QString::fromUtf8(kWeakPasswordText);
        QTest::newRow("no old") << true << "" << "Nowe_haslo1" << "Nowe_haslo1" << "Podaj aktualne hasło użytkownika!";
        // An empty new password would also be weak; the missing-password text must win, so
        // emptiness is tested before strength.
        QTest::newRow("no new") << true << "Stare1" << "" << "" << "Podaj nowe hasło użytkownika!";
        QTest::newRow("same as old") << true << "Nowe_haslo1" << "Nowe_haslo1" << "Nowe_haslo1"
                                     << "Nowe hasło nie może być identyczne ze starym!";
        // The comparison with the old password is case-sensitive: a change of one capital makes it
        // a new password.
        QTest::newRow("old in other capitals") << true << "nowe_haslo1" << "Nowe_haslo1" << "Nowe_haslo1" << "";
        QTest::newRow("confirmation differs") << true << "Stare1" << "Nowe_haslo1" << "nowe_haslo1"
                                              << "Hasła nie są zgodne!";
        QTest::newRow("weak") << true << "Stare1" << "slabe" << "slabe" << weak;
        QTest::newRow("accepted") << true << "Stare1" << "Nowe_haslo1" << "Nowe_haslo1" << "";
        QTest::newRow("old not asked, empty") << false << "" << "Nowe_haslo1" << "Nowe_haslo1" << "";
        // When the old password is not asked for, its value is ignored, even if it equals the new
        // one.
        QTest::newRow("old not asked, same text") << false << "Nowe_haslo1" << "Nowe_haslo1" << "Nowe_haslo1" << "";
        QTest::newRow("old not asked, no new") << false << "" << "" << "" << "Podaj nowe hasło użytkownika!";
    }

    void passChangeChecks()
    {
        QFETCH(bool, oldAsked);
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        QFETCH(QString, confirmation);
        QFETCH(QString, refusal);
        QCOMPARE(CheckPassChangeInput(oldAsked, oldPassword, newPassword, confirmation), refusal);
    }

    // The first column tells whether a password must be given. Without that duty, both fields may
    // stay empty, but anything typed in either is checked in full.
    void userChecks_data()
    {
        QTest::addColumn<bool>("required");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("refusal");
        const QString weak = QString::fromUtf8(kWeakPasswordText);
        QTest::newRow("no login") << true << "" << "Tajne123" << "Tajne123" << "Pole login nie może być puste!";
        QTest::newRow("2 characters") << true << "ab" << "Tajne123" << "Tajne123" << "Login powinien zawierać minimum 3 znaki!";
        // Three characters is the shortest login accepted.
        QTest::newRow("3 characters") << true << "abc" << "Tajne123" << "Tajne123" << "";
        QTest::newRow("no password") << true << "abc" << "" << "" << "Pole hasła nie może być puste!";
        QTest::newRow("differ") << true << "abc" << "Tajne123" << "Tajne124" << "Hasła nie są zgodne!";
        QTest::newRow("weak") << true << "abc" << "tajne123" << "tajne123" << weak;
        QTest::newRow("change, no password") << false << "abc" << "" << "" << "";
        // A confirmation alone still counts as a mismatch, so a password typed only in the second
        // field is not silently dropped.
        QTest::newRow("change, confirmation only") << false << "abc" << "" << "x" << "Hasła nie są zgodne!";
        QTest::newRow("change, weak") << false << "abc" << "tajne" << "tajne" << weak;
    }

    void userChecks()
    {
        QFETCH(bool, required);
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, refusal);
        QCOMPARE(CheckNewUserInput(required, login, password, confirmation), refusal);
    }

    void wipeSecret()
    {
        // A string alone in its buffer: overwritten where it lies, then empty.
        QString alone = QString::fromUtf8("tajne}Hasło SQL");
        // constData() does not detach, so this points at the storage the wipe must overwrite. The
        // length is saved too, as the wipe leaves the string empty.
        const QChar* buffer = alone.constData();
        const qsizetype length = alone.size();
        Odbc::WipeSecret(alone);
        QVERIFY(alone.isEmpty());
        // Must hold before the loop below: only while the string keeps this buffer may its old
        // contents be read through the pointer.
        QCOMPARE(alone.constData(), buffer);
        for (qsizetype i = 0; i < length; ++i)
            QCOMPARE(buffer[i], QChar(0));

        // A buffer shared with another string is not written through.
        const QString original = QString::fromUtf8("drugie hasło");
        // Implicit sharing makes both strings use one buffer here, so overwriting it in place
        // would destroy the original as well.
        QString copy = original;
        Odbc::WipeSecret(copy);
        QVERIFY(copy.isEmpty());
        QCOMPARE(original, QString::fromUtf8("drugie hasło"));

        // Text in read-only memory, and no text at all.
        QString literal = QStringLiteral("stałe");
        Odbc::WipeSecret(literal);
        QVERIFY(literal.isEmpty());
        // A null QString has no characters to overwrite; the call must simply leave it empty.
        QString none;
        Odbc::WipeSecret(none);
        QVERIFY(none.isEmpty());
    }

    void storedSqlPasswordIsOwnCopy()
    {
        // The library keeps the password for its later connections in a buffer of its own: the
        // caller's string does not share it, so the caller's wipe reaches its own copy, and the
        // library's copy is overwritten by the library alone.
        CVEYAuthApp app;
        QString given = QString::fromUtf8("hasło SQL");
        app.StoreCredentials(QStringLiteral("vey"), given);
        // isDetached() is true only while no other QString refers to the same buffer, so a plain
        // assignment inside StoreCredentials would fail here.
        QVERIFY(given.isDetached());
        QString next = QString::fromUtf8("następne hasło");
        app.StoreCredentials(QStringLiteral("vey"), next);
        QVERIFY(next.isDetached());
        // The second call has replaced the stored password; the first caller's text must survive
        // that unchanged.
        QCOMPARE(given, QString::fromUtf8("hasło SQL"));
    }
};

// The generated main creates a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestAuthRules)
#include "tst_rules.moc"
