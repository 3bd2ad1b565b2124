// The catalogue work commands as the main window installs them, on a real main database, offscreen: the
// barcode dialog of the copies barcode window writes and clears a copy's code on the main connection.
#include "app/frame/CatalogueWorkWiring.h"
#include "browse/CatalogueWorkServices.h"
#include "db/AppContext.h"
#include "editor/CCopyBarcodeDlg.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Drives the barcode dialog through the installed service, from the request to the column in the
// database. Each data row inserts its own copy, lets a timer act as the user inside the modal
// dialog, and then reads the stored code back through the test database, separately from the
// application connection that the dialog writes on. The connection, the service and the inventory
// book are set up once and shared by the rows.
class TestCatalogueWorkWiring : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<TestDb::Fresh> m_main;
    QString m_book;

private slots:
    void initTestCase()
    {
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        QDir().mkpath(m_home.path() + "/Korfin/VEY Lumetra/LOG");
        m_main = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main, "cataloguework_main");
        QVERIFY(m_main->ok());
        CSQLConnection& main = VeyApp().m_mainConnection;
        main.SetDSN(m_main->connectionString());
        QVERIFY(main.Open());
        m_book = m_main->scalar("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('A', 'Szkolna') RETURNING KSINW_ID");
        // The view factories are dropped here, since only the service behind CatalogueWork() is
        // under test.
        InstallCatalogueWork(1, 2, 3, [](int, CDocTemplate::ViewFactory) {});
    }

    void cleanupTestCase()
    {
        VeyApp().m_mainConnection.Close();
        m_main.reset();
    }

    void barcodeDialog_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::newRow("a new code") << QString() << "K77";
        QTest::newRow("a code cleared") << "K78" << QString();
    }
    void barcodeDialog()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        const QString description = m_main->scalar("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL) VALUES (10, 'Lalka') RETURNING OPIS_ID");
        // The aggregate yields exactly one row even when ZASOB is empty, so one copy is always
        // inserted, with the next free number: 1 for the first data row, 2 for the second.
        // RETURNING hands back the id that the request needs.
        const int copy = m_main->scalar(QStringLiteral("INSERT INTO ZASOB (ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZAS_BARCOD) "
                                                       "SELECT %1, %2, COALESCE(max(ZAS_NRI), 0) + 1, NULLIF('%3', '') FROM ZASOB "
                                                       "RETURNING ZAS_ID")
                                             .arg(description, m_book, stored))
                             .toInt();
        QVERIFY(copy > 0);
        CopyBarcodeRequest request;
        request.copyId = copy;
        request.inventoryNumber = "1A";
        request.barcode = stored;
        TestMessageBoxes boxes;
        QString seen;
        // Set before the call, because editCopyBarcode blocks until the dialog closes; the timer
        // fires inside the dialog's event loop. Capturing by reference relies on the locals still
        // being alive then.
        QTimer::singleShot(50, [&] {
            auto* dlg = qobject_cast<CCopyBarcodeDlg*>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            seen = dlg->CodeEdit()->text();
            dlg->CodeEdit()->setText(typed);
            dlg->OnOK();
            // If OnOK refuses the code, the dialog stays up and would block the test forever.
            // Rejecting it lets the call return, so the checks below can report the failure.
            if (dlg->isVisible())
                dlg->reject();
        });
        QVERIFY(CatalogueWork().editCopyBarcode(nullptr, request));
        QCOMPARE(seen, stored);
        QCOMPARE(boxes.texts(), QStringList());
        // A NULL column would read back as "-" and match neither row, so clearing a code has to
        // leave an empty value and not NULL.
        QCOMPARE(m_main->scalar(QStringLiteral("SELECT COALESCE(ZAS_BARCOD, '-') FROM ZASOB WHERE ZAS_ID = %1").arg(copy)), typed);
    }
};

QTEST_MAIN(TestCatalogueWorkWiring)
#include "tst_catalogue_work_wiring.moc"
