// The widget side of the common services: application font, opening documents, pickers, date controls,
// the main window's work area and control texts.

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "ui/UiHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

namespace {

// Stands in for the desktop's URL handler and keeps the URLs in the order they were opened.
// QDesktopServices calls open() by its name, so it has to stay a slot with that name and a QUrl
// argument.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> m_urls;
public slots:
    void open(const QUrl& url) { m_urls.append(url); }
};

// A main window that is no QMainWindow and tells its work area itself. Q_INVOKABLE puts the method
// into the meta-object, where it can be found by name without knowing this class.
class FrameWithWorkArea : public QWidget {
    Q_OBJECT
public:
    Q_INVOKABLE QRect GetWorkAreaRect() const { return QRect(0, 0, 640, 400); }
};

// Runs action on the file dialog once it is shown modally; whatever modal window is still open after
// five seconds is closed, so a failing case cannot hang the test.
void OnFileDialog(std::function<void(QFileDialog*)> action)
{
    // Neither object has a parent: the callback below frees both in whichever branch ends the
    // polling. They are captured as pointers because this function has long returned when the
    // timer fires.
    auto* timer = new QTimer;
    timer->setInterval(20);
    auto* elapsed = new QElapsedTimer;
    elapsed->start();
    QObject::connect(timer, &QTimer::timeout, [timer, elapsed, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dlg = qobject_cast<QFileDialog*>(modal); dlg && dlg->isVisible()) {
            // The timer is stopped before action runs, since action may open a nested event loop
            // in which a further tick would run it a second time. deleteLater() is used because
            // the timer is still emitting the signal that called this lambda.
            timer->stop();
            timer->deleteLater();
            delete elapsed;
            action(dlg);
            // A message box the dialog may raise about the typed path is closed as well.
            QTimer::singleShot(5000, [] {
                if (auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                    w->reject();
            });
        } else if (elapsed->elapsed() > 5000) {
            timer->stop();
            timer->deleteLater();
            delete elapsed;
        }
    });
    timer->start();
}

} // namespace

class TestCommonUi : public QObject {
    Q_OBJECT
private slots:
    void appFont()
    {
        CProgramSettings s;
        QVERIFY(!s.AppFont());
        QDialog dlg;
        auto* edit = new QLineEdit(&dlg);
        auto* inner = new QWidget(&dlg);
        auto* grandchild = new QLabel(inner);
        s.SetDlgFont(&dlg); // no font yet: nothing happens
        s.m_nFontSize = 12;
        s.CreateAppFont();
        QVERIFY(s.AppFont());
        QCOMPARE(s.AppFont()->weight(), QFont::Bold);
        const int dpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
        // Points to pixels with integer rounding: 36 is half of 72. At 96 dpi this is (1152 + 36)
        // / 72 = 16.
        QCOMPARE(s.AppFont()->pixelSize(), (12 * dpi + 36) / 72);
        QVERIFY(s.AppFont()->families().contains("Arial"));
        s.SetDlgFont(&dlg);
        QCOMPARE(dlg.font(), *s.AppFont());
        QCOMPARE(edit->font(), *s.AppFont());
        QCOMPARE(grandchild->font().pixelSize(), s.AppFont()->pixelSize()); // inherited through its parent

        s.m_nFontSize = 8;
        // Size 12 gave a bold font and size 8 must give a normal one, so the weight follows the
        // size. SetDlgFont() runs again before the controls are looked at, and the edit must then
        // lose the bold font it took earlier.
        s.CreateAppFont();
        QCOMPARE(s.AppFont()->weight(), QFont::Normal);
        s.SetDlgFont(&dlg);
        QCOMPARE(edit->font().weight(), QFont::Normal);
    }

    void openDocument()
    {
        UrlCatcher catcher;
        // Calls for these schemes now land in the catcher, so the test starts no viewer or
        // browser.
        QDesktopServices::setUrlHandler("file", &catcher, "open");
        QDesktopServices::setUrlHandler("https", &catcher, "open");
        QDesktopServices::setUrlHandler("http", &catcher, "open");
        QTemporaryDir dir;
        // The space and the non-ASCII letter check that a path comes through the conversion to a
        // URL unharmed.
        const QString file = dir.filePath("raport ż.pdf");
        QFile(file).open(QIODevice::WriteOnly);
        OpenDocument(file);
        OpenDocument("https://example.org/a?b=1");
        OpenDocument("www.example.org");
        // The empty name must open nothing, which is why four calls leave three URLs.
        OpenDocument(QString());
        // The handlers go before the first QCOMPARE: a failing one leaves the function at once,
        // and the catcher is a local object.
        QDesktopServices::unsetUrlHandler("file");
        QDesktopServices::unsetUrlHandler("https");
        QDesktopServices::unsetUrlHandler("http");
        QCOMPARE(catcher.m_urls.size(), 3);
        QCOMPARE(catcher.m_urls[0], QUrl::fromLocalFile(file));
        QCOMPARE(catcher.m_urls[1], QUrl("https://example.org/a?b=1"));
        // Only the host is compared, so the test leaves open whether http or https is put before
        // an address without a scheme.
        QCOMPARE(catcher.m_urls[2].host(), QString("www.example.org"));
    }

    void pickers()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("dane.txt");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();

        // Types a path into the dialog's name field and accepts, as a user would.
        auto typeAndAccept = [](const QString& path) {
            // The returned lambda outlives this call, so it holds its own copy of the path.
            return [path](QFileDialog* dlg) {
                // This is the object name of the name field in Qt's own file dialog; a native
                // dialog has no such child, and the QVERIFY below would fail.
                auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
                QVERIFY(name);
                name->setText(path);
                static_cast<QDialog*>(dlg)->accept(); // through QDialog: its own accept() is protected
            };
        };
        QString title;
        QFileDialog::FileMode mode = QFileDialog::AnyFile;
        // Title and mode have to be read while the dialog is open, since the pickers hand back
        // only a path.
        auto remember = [&](QFileDialog* dlg) {
            title = dlg->windowTitle();
            mode = dlg->fileMode();
        };

        // The action is set up first because BrowseForFolder() returns only after its dialog has
        // closed; the timer then fires inside the dialog's event loop.
        OnFileDialog([&](QFileDialog* dlg) { remember(dlg); typeAndAccept(dir.path())(dlg); });
        QCOMPARE(BrowseForFolder("Wybierz katalog"), dir.path());
        QCOMPARE(title, QString("Wybierz katalog"));
        QCOMPARE(mode, QFileDialog::Directory);

        // A cancelled dialog gives an empty string, not the folder chosen before.
        OnFileDialog([&](QFileDialog* dlg) { dlg->reject(); });
        QCOMPARE(BrowseForFolder("Wybierz katalog"), QString());

        OnFileDialog([&](QFileDialog* dlg) { remember(dlg); typeAndAccept(file)(dlg); });
        QCOMPARE(BrowseForFile("Wybierz plik"), file);
        QCOMPARE(mode, QFileDialog::ExistingFile);

        OnFileDialog([&](QFileDialog* dlg) { dlg->reject(); });
        QCOMPARE(BrowseForFile("Wybierz plik"), QString());
    }

    void dateControls()
    {
        QDateTimeEdit edit;
        SetDateCtrlToday(&edit);
        QCOMPARE(edit.date(), QDate::currentDate());
        // Month and day are accepted without leading zeros, the time goes to midnight, and the
        // text read back is padded: 2031-2-7 becomes 2031-02-07.
        SetDateCtrlText(&edit, "2031-2-7");
        QCOMPARE(edit.date(), QDate(2031, 2, 7));
        QCOMPARE(edit.time(), QTime(0, 0));
        QCOMPARE(GetDateCtrlText(&edit), QString("2031-02-07"));
        SetDateCtrlText(&edit, "2031-02-30"); // no such date: the control keeps its value
        QCOMPARE(GetDateCtrlText(&edit), QString("2031-02-07"));
        SetDateCtrlText(&edit, "bez daty");
        QCOMPARE(GetDateCtrlText(&edit), QString("2031-02-07"));
    }

    void workArea()
    {
        // The pointer is put back at the end because frame and mw are local and die with this
        // function.
        QObject* saved = VeyApp().m_mainWindow;
        FrameWithWorkArea frame;
        VeyApp().m_mainWindow = &frame;
        QCOMPARE(GetMainClientRect(), QRect(0, 0, 640, 400));

        QMainWindow mw;
        mw.resize(800, 600);
        auto* bar = mw.addToolBar("Narzędzia");
        bar->addAction("A");
        mw.statusBar()->showMessage("x");
        mw.setCentralWidget(new QWidget);
        mw.show();
        // The heights of the tool bar and status bar are compared below, so the window must have
        // been laid out first.
        QVERIFY(QTest::qWaitForWindowExposed(&mw));
        VeyApp().m_mainWindow = &mw;
        QRect out;
        const QRect r = GetMainClientRect(&out);
        QCOMPARE(out, r);
        // The rectangle starts at (0, 0) although the tool bar lies above the central widget: only
        // its size is that of the free area. With bars of 30 and 20 pixels the height would be 600
        // - 30 - 20 = 550.
        QCOMPARE(r.topLeft(), QPoint(0, 0));
        QCOMPARE(r.width(), 800);
        QCOMPARE(r.height(), 600 - bar->height() - mw.statusBar()->height());

        VeyApp().m_mainWindow = nullptr;
        QCOMPARE(GetMainClientRect(), QRect());
        VeyApp().m_mainWindow = saved;
    }

    void controlTexts()
    {
        QLineEdit e("tekst");
        QCheckBox c("&Opcja");
        QComboBox combo;
        combo.addItems({"jeden", "dwa"});
        combo.setCurrentIndex(1);
        QWidget w;
        w.setWindowTitle("Okno");
        // The source of the text depends on the widget: a check box keeps the ampersand of its
        // shortcut, a combo box gives its current item, a plain widget its window title, and a
        // null pointer an empty string.
        QCOMPARE(GetWindowTextString(&e), QString("tekst"));
        QCOMPARE(GetWindowTextString(&c), QString("&Opcja"));
        QCOMPARE(GetWindowTextString(&combo), QString("dwa"));
        QCOMPARE(GetWindowTextString(&w), QString("Okno"));
        QCOMPARE(GetWindowTextString(nullptr), QString());
    }
};

QTEST_MAIN(TestCommonUi)
#include "tst_common_ui.moc"
