// The reader dialog offscreen: its password and PESEL checks, saving, the teacher switch, the card
// binding and the photo.
#include "CircFixture.h"
#include "circulation/CCardUidLookup.h"
#include "circulation/CReaderChecks.h"
#include "circulation/CReaderDlg.h"
#include "circulation/CReaderPages.h"
#include "circulation/CPictureStatic.h"
#include "tests/support/LockWait.h"
#include "tests/support/TestMessageBoxes.h"
#include "ui/CVEYEdit.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {
// The check digit is the last one. With weights 1, 3, 7, 9 repeated over the first ten digits the
// sum is 132, and 10 - 2 gives 8, so the same number ending in 9 below is wrong only in that
// digit.
const QString kPesel = QStringLiteral("02070803628"); // a valid number: 1902-07-08

// Encodes a plain blue picture of the asked size in memory, so the photo tests need no picture
// file of their own. The buffer writes straight into the returned array.
QByteArray Jpeg(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG", 90);
    return out;
}

// Reads the size from the encoded bytes through QImageReader without decoding the picture. The
// copy is there because QBuffer takes a pointer to an array it may change, and the argument is
// const.
QSize SizeOf(const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer b(&copy);
    b.open(QIODevice::ReadOnly);
    return QImageReader(&b).size();
}
} // namespace

// Qt Test runs init and cleanup around each test function and each data row. The checks that count
// rows in uCZYTL rely on the table holding only the readers that the running test added.
class TestReaderDlg : public QObject {
    Q_OBJECT
    CircFixture f;

private slots:
    void init() { QVERIFY(f.setUp()); }
    void cleanup() { f.tearDown(); }

    // A reader whose read the server refuses (his table held by another session) is not offered as a new
    // reader: OK would store him a second time.
    void unreadReaderIsNotOfferedAsNew()
    {
        const int id = f.reader("Nowak", "Jan", "3B");
        QVERIFY(VeyApp().m_mainConnection.Open());
        QVERIFY(LockWait::Holder::RefuseAfter(&VeyApp().m_mainConnection));
        LockWait::Holder holder(f.db->name(), "uCZYTL");
        QVERIFY(holder.ok());
        TestMessageBoxes boxes;
        CReaderDlg dlg;
        dlg.m_readerId = id;
        // Stays empty unless the timer fires while exec is running. An empty title at the end
        // therefore shows that the form was not open 200 ms after exec began.
        QString title;
        // Were the form to open, the librarian types the reader's name and presses OK, the lock gone.
        QTimer::singleShot(200, &dlg, [&] {
            title = dlg.windowTitle();
            holder.Release();
            dlg.m_dataPage->m_nazw->setText("Nowak");
            dlg.m_dataPage->m_imie->setText("Jan");
            dlg.m_dataPage->m_klasa->setText("3B");
            dlg.OnOK();
            // Had OnOK left the form open, exec would not return and the test would hang, so the
            // form is closed by force.
            if (dlg.isVisible())
                dlg.done(QDialog::Rejected);
        });
        const int result = dlg.exec();
        // When the form is refused the timer callback does not run and the holder still has the
        // table. It is released here because the next line reads that same table.
        holder.Release();
        QCOMPARE(f.db->scalar("SELECT count(*) FROM uCZYTL"), QStringLiteral("1"));
        QCOMPARE(title, QString());
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY2(boxes.anyContains("Nie udało się odczytać danych czytelnika. Okno czytelnika nie zostanie otwarte."),
                 qPrintable(boxes.texts().join('|')));
    }

    // An empty message means the check must pass without a box. The password messages are given
    // only by their beginning, since the test looks for the text anywhere in a box.
    void passwordAndPeselChecks_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("pesel");
        QTest::addColumn<QString>("message");
        QTest::newRow("ok") << "" << kPesel << "";
        QTest::newRow("two characters") << "ab" << "" << "Hasło musi mieć 3";
        // Long enough, but refused for its beginning when typed in. The same letters in lower
        // case, already stored as the reader's default password, are accepted in
        // defaultPasswordKeptAndOwnOneDigested.
        QTest::newRow("new default marker") << "VEYabcdefg" << "" << "Hasło musi mieć 3";
        QTest::newRow("own password") << "sekret" << "" << "";
        QTest::newRow("wrong check digit") << "" << "02070803629" << "Wpisany numeru PESEL jest nieprawidłowy.";
        QTest::newRow("ten digits") << "" << "0207080362" << "Numer PESEL musi być 11 cyfrową liczbą.";
        QTest::newRow("month 13") << "" << "02130803620" << "Wpisany numeru PESEL jest nieprawidłowy.";
    }
    void passwordAndPeselChecks()
    {
        QFETCH(QString, password);
        QFETCH(QString, pesel);
        QFETCH(QString, message);
        // "02130803620": a right check digit for month 13.
        if (pesel == "02130803620") {
            // The final 0 in the table is replaced here. The first ten digits give the sum 103, so
            // the check digit is 7 and the number becomes 02130803627; only the month is left to
            // refuse. The outer % 10 turns a result of 10 into 0.
            const int w[] = {1, 3, 7, 9, 1, 3, 7, 9, 1, 3};
            int sum = 0;
            for (int i = 0; i < 10; ++i)
                sum += (pesel.at(i).unicode() - '0') * w[i];
            pesel = pesel.left(10) + QString::number((10 - sum % 10) % 10);
        }
        TestMessageBoxes boxes;
        const int id = f.reader("Nowak", "Jan", "3B");
        CReaderDlg dlg;
        dlg.m_readerId = id;
        // Called directly instead of through exec: the pages are filled from the reader's row and
        // the test goes on without a modal loop.
        dlg.OnInitDialog();
        dlg.m_dataPage->m_haslo->setText(password);
        dlg.m_dataPage->m_pesel->setText(pesel);
        QCOMPARE(dlg.ValidatePasswordAndPesel(), message.isEmpty());
        if (!message.isEmpty())
            QVERIFY2(boxes.anyContains(message), qPrintable(boxes.texts().join('|')));
        else
            QCOMPARE(boxes.count(), 0);
    }

    // A stored default password must come through the dialog as it is, while one typed by the user
    // must reach the table only as a digest.
    void defaultPasswordKeptAndOwnOneDigested()
    {
        TestMessageBoxes boxes;
        const int id = f.reader("Nowak", "Jan", "3B");
        // Written straight to the table, so the dialog meets the default password as stored data
        // and not as typed text.
        QVERIFY(f.db->exec(QStringLiteral("UPDATE uCZYTL SET HASLO='veyabcdefg' WHERE ID=%1").arg(id)));
        CReaderDlg dlg;
        dlg.m_readerId = id;
        dlg.OnInitDialog();
        QCOMPARE(dlg.m_dataPage->m_haslo->text(), QStringLiteral("veyabcdefg"));
        QVERIFY(dlg.ValidatePasswordAndPesel());
        // OK without a change: no question, no save, "saved" off.
        dlg.OnOK();
        QCOMPARE(boxes.count(), 0);
        QVERIFY(!dlg.m_saved);
        dlg.OnInitDialog();
        dlg.m_dataPage->m_haslo->setText("sekret1");
        // The answer has to be queued before OnOK, which asks its question before it returns.
        boxes.queueAnswer(Vey::IDYES);
        dlg.OnOK();
        QVERIFY(dlg.m_saved);
        const QString stored = f.db->scalar(QStringLiteral("SELECT HASLO FROM uCZYTL WHERE ID=%1").arg(id));
        // The typed password has 7 characters; the 32 stored show that it was not written as
        // typed.
        QCOMPARE(stored.size(), 32);
        QVERIFY(!stored.startsWith("vey"));
    }

    void newReaderTeacherAndSchools()
    {
        TestMessageBoxes boxes;
        // Set before the dialog is filled, as the school box and the later save both work with
        // this list.
        f.uds->m_schools = QStringList{"SP1", "Liceum"};
        CReaderDlg dlg;
        dlg.m_readerId = 0;
        dlg.OnInitDialog();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Nowy czytelnik"));
        QVERIFY(dlg.m_info->text().startsWith("Data utworzenia / Użytkownik: "));
        dlg.m_dataPage->m_nazw->setText("Zięba");
        dlg.m_dataPage->m_imie->setText("Anna");
        dlg.m_dataPage->m_klasa->setText("2A");
        // Differs from the listed "Liceum" only in its capital letter. It must count as the same
        // school: the list keeps two entries and the second one changes its spelling.
        dlg.m_dataPage->m_szk->setEditText("liceum");
        dlg.m_dataPage->m_pesel->setText(kPesel);
        boxes.queueAnswer(Vey::IDYES);
        dlg.OnOK();
        QVERIFY(dlg.m_saved);
        const int id = dlg.GetReaderId();
        QVERIFY(id > 0);
        QCOMPARE(f.db->scalar(QStringLiteral("SELECT NAZIM FROM uCZYTL WHERE ID=%1").arg(id)), QStringLiteral("Zięba Anna"));
        // The school list takes the reader's spelling at the same place.
        QCOMPARE(f.uds->m_schools, QStringList({"SP1", "liceum"}));

        // The teacher switch: class "N" and no school, stored so.
        dlg.m_readerId = id;
        dlg.OnInitDialog();
        // Three clicks in all: the first sets "N", the second must bring back the class "2A" that
        // was there before, and the third leaves the switch on for the save.
        dlg.m_dataPage->m_teacher->click();
        QCOMPARE(dlg.m_dataPage->m_klasa->text(), QStringLiteral("N"));
        // isHidden is asked, not isVisible, because the dialog itself is never shown here and
        // isVisible would be false for all its fields.
        QVERIFY(dlg.m_dataPage->m_klasa->isHidden());
        dlg.m_dataPage->m_teacher->click();
        QCOMPARE(dlg.m_dataPage->m_klasa->text(), QStringLiteral("2A"));
        dlg.m_dataPage->m_teacher->click();
        boxes.queueAnswer(Vey::IDYES);
        dlg.OnOK();
        // COALESCE makes a NULL school and an empty one read alike, so both give "N|". Without it
        // a NULL would turn the whole joined text into NULL.
        QCOMPARE(f.db->scalar(QStringLiteral("SELECT KLASA || '|' || COALESCE(SZK, '') FROM uCZYTL WHERE ID=%1").arg(id)),
                 QStringLiteral("N|"));
    }

    // Enter in a field of "Dane" is the dialog's OK: a new reader typed in and Enter pressed is saved; a
    // dialog that only shows a reader closes on Enter.
    void enterIsTheDialogsOk()
    {
        TestMessageBoxes boxes;
        CReaderDlg dlg;
        dlg.m_readerId = 0;
        QVERIFY(dlg.OnInitDialog());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTest::keyClicks(dlg.m_dataPage->m_nazw, "Wrona");
        QTest::keyClicks(dlg.m_dataPage->m_imie, "Anna");
        QTest::keyClicks(dlg.m_dataPage->m_klasa, "2A");
        QTest::keyClick(dlg.m_dataPage->m_klasa, Qt::Key_Return);
        QVERIFY2(dlg.m_saved, qPrintable(boxes.texts().join(" | ")));
        QCOMPARE(f.db->scalar("SELECT count(*) FROM uCZYTL WHERE NAZIM = 'Wrona Anna'"), QStringLiteral("1"));

        CReaderDlg shown;
        shown.m_readerId = dlg.GetReaderId();
        shown.m_readOnly = true;
        QVERIFY(shown.OnInitDialog());
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        // The key goes to the dialog itself, since the data page is disabled when a reader is only
        // shown.
        QTest::keyClick(&shown, Qt::Key_Return);
        QVERIFY(!shown.isVisible());
        QCOMPARE(shown.result(), int(QDialog::Rejected));
    }

    // Takes one dialog through a refused card, a new card, a save and a reopening, then checks
    // with CCardUidLookup that the stored code leads back to the same reader.
    void cardBinding()
    {
        TestMessageBoxes boxes;
        const int me = f.reader("Nowak", "Jan", "3B");
        const int other = f.reader("Nowak", "Jan", "3C"); // same name, another reader
        QVERIFY(f.db->exec(QStringLiteral("UPDATE uCZYTL SET KODRFID='\\x0a1b2c3d'::bytea WHERE ID=%1").arg(other)));
        CReaderDlg dlg;
        dlg.m_readerId = me;
        dlg.OnInitDialog();
        // With no code bound there is nothing to clear; the button comes on once a card is taken.
        QVERIFY(!dlg.m_dataPage->m_clearCard->isEnabled());
        // Another reader's card: the message names him, the field is kept.
        CardRead card;
        card.uid = QByteArray::fromHex("0a1b2c3d");
        dlg.OnCardInserted(card);
        QVERIFY(boxes.anyContains("Inny czytelnik (Nowak Jan) posiada już kod tej karty RFID!"));
        QVERIFY(dlg.m_dataPage->m_cardCode->text().isEmpty());
        // A new card is bound and stored as the UID's bytes.
        boxes.clear();
        // The second byte is zero on purpose: code that handled the UID as a zero-terminated
        // string would keep only 0b.
        card.uid = QByteArray::fromHex("0b00ff01");
        dlg.OnCardInserted(card);
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(dlg.m_dataPage->m_cardCode->text(), QStringLiteral("0B00FF01"));
        QVERIFY(dlg.m_dataPage->m_clearCard->isEnabled());
        boxes.queueAnswer(Vey::IDYES);
        dlg.OnOK();
        QVERIFY(dlg.m_saved);
        QCOMPARE(f.db->scalar(QStringLiteral("SELECT encode(KODRFID, 'hex') FROM uCZYTL WHERE ID=%1").arg(me)),
                 QStringLiteral("0b00ff01"));
        CCardUidLookup lookup;
        QCOMPARE(lookup.FindReader(card.uid), me);
        // This form carries the prefix 0x, while the field in the dialog shows the same digits
        // without it.
        QCOMPARE(CCardUidLookup::UidToHex(QByteArray::fromHex("0b00ff01")), QStringLiteral("0x0B00FF01"));
        // His own card again: nothing happens; reopened, the field shows the stored code.
        dlg.OnInitDialog();
        QCOMPARE(dlg.m_dataPage->m_cardCode->text(), QStringLiteral("0B00FF01"));
        boxes.clear();
        // The code is in the table by now, but its holder is the reader being edited, so the
        // message about another reader must not come.
        dlg.OnCardInserted(card);
        QCOMPARE(boxes.count(), 0);
        // A deleted reader's card is not found; an ID card finds the reader by PESEL.
        QVERIFY(f.db->exec(QStringLiteral("UPDATE uCZYTL SET V=0 WHERE ID=%1").arg(other)));
        QCOMPARE(lookup.FindReader(QByteArray::fromHex("0a1b2c3d")), 0);
        // FindReader gave 0, and the empty error tells that this means "no such reader" and not a
        // failed query.
        QVERIFY(lookup.m_error.isEmpty());
        QVERIFY(f.db->exec(QStringLiteral("UPDATE uCZYTL SET PESEL='%1' WHERE ID=%2").arg(kPesel, QString::number(me))));
        CardRead idCard;
        // This flag makes the look-up go by PESEL; the UID is left empty.
        idCard.idCard = true;
        idCard.pesel = kPesel;
        QCOMPARE(lookup.FindReader(idCard), me);
    }

    void readOnlyRun()
    {
        const int id = f.reader("Nowak", "Jan", "3B");
        CReaderDlg dlg;
        dlg.m_readerId = id;
        dlg.m_readOnly = true;
        dlg.OnInitDialog();
        QVERIFY(dlg.m_ok->isHidden());
        // With OK hidden, Cancel has to stay usable as the way out of the form.
        QVERIFY(dlg.m_cancel->isEnabled());
        QVERIFY(!dlg.m_dataPage->isEnabled());
    }

    // The box is 170 by 220. A picture that fits is not enlarged; a larger one is scaled by the
    // tighter side. For 1000 x 1300 that is the height: 1000 * 220 / 1300 = 169.2, so the width is
    // 169.
    void photoScaling_data()
    {
        QTest::addColumn<QSize>("in");
        QTest::addColumn<QSize>("out");
        QTest::newRow("fits") << QSize(160, 200) << QSize(160, 200);
        QTest::newRow("wide") << QSize(340, 220) << QSize(170, 110);
        QTest::newRow("tall") << QSize(170, 440) << QSize(85, 220);
        QTest::newRow("large") << QSize(1000, 1300) << QSize(169, 220);
    }
    void photoScaling()
    {
        QFETCH(QSize, in);
        QFETCH(QSize, out);
        QCOMPARE(ReaderChecks::FitSize(in.width(), in.height(), 170, 220), out);
        QByteArray bytes = Jpeg(in.width(), in.height());
        const QByteArray original = bytes;
        QVERIFY(ReaderChecks::FitPhoto(bytes, 170, 220));
        QCOMPARE(SizeOf(bytes), out);
        // A picture that already fits must come back byte for byte, because encoding a JPEG again
        // would lose quality for nothing.
        if (in == out)
            QCOMPARE(bytes, original);
        // Not an image: refused.
        QByteArray text("not a picture at all");
        QVERIFY(!ReaderChecks::FitPhoto(text, 170, 220));
    }

    void photoAddedThenCancelled()
    {
        TestMessageBoxes boxes;
        const int id = f.reader("Nowak", "Jan", "3B");
        QTemporaryDir dir;
        const QString path = dir.filePath("a.jpg");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(Jpeg(400, 400));
        // Closed before the page opens the path, so that the bytes are written out to disk.
        file.close();
        // Stands in for the file dialog, which would wait for a user. The hook is static and
        // outlives the dialog, so it holds its own copy of the path and is reset at the end of the
        // test.
        CReaderPhotoPage::s_chooseFile = [path](QWidget*) { return path; };
        CReaderDlg dlg;
        dlg.m_readerId = id;
        dlg.OnInitDialog();
        dlg.m_photoPage->OnAddPhoto();
        QVERIFY(dlg.m_photoPage->HasPhoto());
        QVERIFY(dlg.m_photoPage->m_shown);
        boxes.queueAnswer(Vey::IDYES); // give up the edit
        dlg.OnCancel();
        // octet_length of NULL is NULL, so COALESCE turns "no photo" into 0.
        QCOMPARE(f.db->scalar(QStringLiteral("SELECT COALESCE(octet_length(FOTO), 0) FROM uCZYTL WHERE ID=%1").arg(id)),
                 QStringLiteral("0"));
        // Added and saved, then deleted and saved.
        dlg.OnInitDialog();
        dlg.m_photoPage->OnAddPhoto();
        boxes.queueAnswer(Vey::IDYES);
        dlg.OnOK();
        QVERIFY(f.db->scalar(QStringLiteral("SELECT octet_length(FOTO) FROM uCZYTL WHERE ID=%1").arg(id)).toInt() > 0);
        dlg.OnInitDialog();
        QVERIFY(dlg.m_photoPage->HasPhoto());
        dlg.m_photoPage->OnDeletePhoto();
        boxes.queueAnswer(Vey::IDYES);
        dlg.OnOK();
        // Deleting must empty both the picture and DATAFT; the cast to int gives "1" only when
        // both are NULL.
        QCOMPARE(f.db->scalar(QStringLiteral("SELECT (FOTO IS NULL AND DATAFT IS NULL)::int FROM uCZYTL WHERE ID=%1").arg(id)),
                 QStringLiteral("1"));
        CReaderPhotoPage::s_chooseFile = nullptr;
    }

    // -1 stands for no image, both at the start and as the answer for a resource that cannot be
    // loaded. SetImage keeps the index it is given even with no bitmap loaded.
    void pictureStatic()
    {
        CPictureStatic s;
        QCOMPARE(s.GetImage(), -1);
        QCOMPARE(s.LoadBitmapResource(":/no/such/bitmap"), -1);
        s.SetImage(2);
        QCOMPARE(s.GetImage(), 2);
    }
};

// Supplies main with the application object that the widgets need. The moc file is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestReaderDlg)
#include "tst_readerdlg.moc"
