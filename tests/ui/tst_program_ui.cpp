// The window set-up every deliverable makes at start-up, under offscreen Qt: the toolkit's own texts in
// Polish (a yes/no box of the program's message-box seam, an edit field's context menu, the file dialog's
// dates in a session of another language), data in boxes
// and labels shown as plain text, and the program's icon on windows without one of their own.
#include "db/VeyMessageBox.h"
#include "ui/ProgramUi.h"
#include "ui/VeyMessageBoxUi.h"
#include "tests/support/LayoutCheck.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScopeGuard>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtTest>

#include <clocale>
#include <sys/inotify.h>
#include <unistd.h>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// An entry's text without its mnemonic and shortcut.
QString Bare(QString text)
{
    text.remove(QLatin1Char('&'));
    return text.section(QLatin1Char('\t'), 0, 0).trimmed();
}

QImage Picture(const QIcon& icon)
{
    return icon.pixmap(32).toImage();
}

// The child run: the application made as the program makes it, then the file dialog's date of the file
// given, the C library's locale, and "whole" when the dialog's list of files shows the date whole (else
// what it needs and has), one a line.
int FileDatesMain(int argc, char** argv)
{
    auto dates = std::make_unique<ProgramUi::PolishToolkitDates>();
    QApplication app(argc, argv);
    dates.reset();
    ProgramUi::Prepare();
    const QString file = QString::fromLocal8Bit(argv[2]);
    QFileDialog dialog(nullptr, QString(), QFileInfo(file).path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    auto* model = dialog.findChild<QFileSystemModel*>();
    auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!model || !details)
        return 2;
    dialog.show();
    QString shown;
    for (int i = 0; i < 200 && shown.isEmpty(); ++i) {
        QTest::qWait(10);
        shown = model->index(file, 3).data().toString();
    }
    QTest::qWait(50);
    const QModelIndex date = model->index(file, 3);
    const int need = details->sizeHintForIndex(date).width(), has = details->visualRect(date).width();
    const QByteArray whole = need <= has ? QByteArray("whole") : QByteArray::number(need) + " > " + QByteArray::number(has);
    std::printf("%s\n%s\n%s\n", shown.toUtf8().constData(), std::setlocale(LC_ALL, nullptr), whole.constData());
    return shown.isEmpty() ? 3 : 0;
}

} // namespace

class TestProgramUi : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // A title as an imported record may carry it: markup naming a 300 pixel high local picture.
    QString m_markup;

private slots:
    void initTestCase()
    {
        ProgramUi::Prepare();
        InstallWidgetMessageBoxes();
        QImage picture(300, 300, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const QString path = m_dir.filePath(QStringLiteral("obraz.png"));
        QVERIFY(picture.save(path));
        m_markup = QStringLiteral("<img src=\"") + path + QStringLiteral("\">");
    }

    // The save question of the description editor offers "Tak" and "Nie" and shows the data as written.
    void yesNoBox()
    {
        QStringList buttons;
        QString shown;
        int height = -1;
        std::function<void()> answer = [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                QTimer::singleShot(10, answer);
                return;
            }
            for (QAbstractButton* b : box->buttons())
                buttons << Bare(b->text());
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                shown = label->text();
                height = label->sizeHint().height();
            }
            box->button(QMessageBox::No)->click();
        };
        QTimer::singleShot(0, answer);
        const QString text = QStringLiteral("Czy zapisać opis ?\n") + m_markup;
        QCOMPARE(VeyMessageBox(text, Vey::MB_YESNO | Vey::MB_ICONQUESTION), int(Vey::IDNO));
        buttons.sort();
        QCOMPARE(buttons, QStringList({QStringLiteral("Nie"), QStringLiteral("Tak")}));
        QCOMPARE(shown, text);
        QVERIFY2(height > 0 && height < 100, qPrintable(QString::number(height)));
    }

    void editMenu()
    {
        QLineEdit edit(QStringLiteral("tekst"));
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList entries;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                entries << Bare(a->text());
        for (const char* entry : {"Skopiuj", "Wklej", "Zaznacz wszystko"})
            QVERIFY2(entries.contains(QString::fromUtf8(entry)), qPrintable(entries.join(QStringLiteral(", "))));
    }

    // A label shows data as text, whether it came before or after the window was shown; a label set to
    // rich text on purpose keeps its markup.
    void labelsShowDataAsText()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* before = new QLabel(m_markup);
        auto* after = new QLabel;
        auto* own = new QLabel;
        own->setTextFormat(Qt::RichText);
        own->setText(m_markup);
        for (QLabel* l : {before, after, own})
            layout->addWidget(l);
        window.show();
        after->setText(m_markup);
        QVERIFY(before->sizeHint().height() < 100);
        QVERIFY(after->sizeHint().height() < 100);
        QCOMPARE(after->text(), m_markup);
        QVERIFY(own->sizeHint().height() >= 300);
    }

    // A session in another language (here the C locale) sees the file dialog's dates in Polish, whole in
    // their column; the C library keeps the session's locale.
    void fileDialogDatesInPolish_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("C") << "C";
        QTest::newRow("C.UTF-8") << "C.UTF-8";
    }

    void fileDialogDatesInPolish()
    {
        QFETCH(QString, lang);
        const QString file = m_dir.filePath(QStringLiteral("obraz.png"));
        {
            QFile touched(file);
            QVERIFY(touched.open(QIODevice::ReadWrite));
            QVERIFY(touched.setFileTime(QDateTime(QDate(2026, 12, 15), QTime(10, 30)), QFileDevice::FileModificationTime));
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LC_ALL", "LC_TIME", "LANGUAGE"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("LANG"), lang);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--file-dates"), file});
        QVERIFY(child.waitForFinished(30000));
        const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'));
        QCOMPARE(child.exitCode(), 0);
        QVERIFY2(lines.value(0).startsWith(QStringLiteral("15.12.2026")), qPrintable(lines.value(0)));
        QCOMPARE(lines.value(1), lang);
        // The dialog's column of dates as wide as the Polish dates.
        QCOMPARE(lines.value(2), QStringLiteral("whole"));
    }

    // A name typed into a file dialog's field opens no file on the way: the dialog and its completion
    // tell the files' kinds by their names. (Told by their first bytes, a file whose reading never ends,
    // /proc/kmsg, stopped the program for good as its path was typed.) Every file of the folder typed
    // into and the file named, each without a name that tells its kind.
    void fileDialogOpensNoFile_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("typed");
        QTest::newRow("save, a file's path") << int(QFileDialog::AcceptSave) << "pliki/dane";
        QTest::newRow("save, a folder's path") << int(QFileDialog::AcceptSave) << "pliki/";
        QTest::newRow("open, a file's path") << int(QFileDialog::AcceptOpen) << "pliki/kmsg";
        QTest::newRow("open, a name begun") << int(QFileDialog::AcceptOpen) << "pliki/d";
    }

    void fileDialogOpensNoFile()
    {
        QFETCH(int, mode);
        QFETCH(QString, typed);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("pliki")));
        const QString folder = dir.filePath(QStringLiteral("pliki"));
        for (const char* name : {"dane", "kmsg", "dziennik"}) {
            QFile f(folder + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("zawartość bez rozszerzenia\n");
        }
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
        QVERIFY(inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS) >= 0);

        // As the program's save and open dialogs are made.
        QFileDialog dialog(nullptr, QString(), dir.path(), QStringLiteral("wszystkie pliki (*)"));
        dialog.setAcceptMode(QFileDialog::AcceptMode(mode));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        QTest::keyClicks(name, dir.filePath(typed));
        // The completion's list of the folder, made by the dialog's own worker.
        QTest::qWait(1000);

        QStringList opened;
        alignas(inotify_event) char buffer[8192];
        for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
            for (char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if (e->len > 0 && !(e->mask & IN_ISDIR))
                    opened << QString::fromLocal8Bit(e->name);
                p += sizeof(inotify_event) + e->len;
            }
        opened.removeDuplicates();
        QVERIFY2(opened.isEmpty(), qPrintable(opened.join(QStringLiteral(", "))));
    }

    // A dialog of its own shows its whole title in a window manager's bar, which carries the window's
    // picture and three buttons beside the title (openbox's default theme needed 256 pixels for
    // "Odwiedziny w czytelni", where the bar Qt draws for a sub-window needs about 206), at a desktop's
    // font larger or smaller than the usual one.
    void dialogTitleWholeInTheWindowManagersBar_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("points");
        QTest::newRow("reading room, usual font") << "Odwiedziny w czytelni" << 9;
        QTest::newRow("reading room, small font") << "Odwiedziny w czytelni" << 6;
        QTest::newRow("export, large font") << "Eksport danych bibliograficznych" << 14;
    }
    void dialogTitleWholeInTheWindowManagersBar()
    {
        QFETCH(QString, title);
        QFETCH(int, points);
        const QFont desktop = QApplication::font();
        QFont other = desktop;
        other.setPointSize(points);
        QApplication::setFont(other);
        const auto restore = qScopeGuard([&] { QApplication::setFont(desktop); });
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QLabel(QStringLiteral("Liczba"), &dialog));
        dialog.setWindowTitle(title);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(LayoutCheck::CutTitleOf(&dialog), QStringList());
        QVERIFY(dialog.width() >= LayoutCheck::OpenboxTitleBarWidth(title));
    }

    // Esc closes a sub-window of the main window wherever its focus is, a button clicked a moment ago
    // included; a control that uses Esc itself keeps it, and the sub-window stays.
    void escClosesTheSubWindow()
    {
        QMainWindow main;
        auto* area = new QMdiArea(&main);
        main.setCentralWidget(area);
        main.resize(600, 400);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        auto* form = new QWidget;
        auto* layout = new QVBoxLayout(form);
        auto* button = new QPushButton(QStringLiteral("&Drukuj"), form);
        auto* field = new QLineEdit(form);
        layout->addWidget(button);
        layout->addWidget(field);
        // The field's own use of Esc: it empties itself.
        struct EscEmpties : QObject {
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
                    return false;
                static_cast<QLineEdit*>(watched)->clear();
                return true;
            }
        } empties;
        field->installEventFilter(&empties);
        QPointer<QMdiSubWindow> sub = area->addSubWindow(form);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->show();
        field->setText(QStringLiteral("Kowalski"));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Escape);
        QTest::qWait(20);
        QVERIFY(sub);
        QVERIFY(field->text().isEmpty());
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(QApplication::focusWidget(), button);
        QTest::keyClick(button, Qt::Key_Escape);
        QTRY_VERIFY(!sub);
    }

    // Enter in any field of a dialog presses the button the dialog made its default, also when that
    // button was made default before it was put into the dialog (in a button box of its own), and never
    // a button beside a field ("Sygnatura:...", which becomes the default of its own while it has the
    // keyboard only).
    void enterPressesTheDefaultMadeBeforeItsDialog_data()
    {
        QTest::addColumn<bool>("boxInDialogFirst"); // the button box is the dialog's before OK is its default
        QTest::addColumn<int>("field");             // the field that has the keyboard: 0 above the button, 1 beside, 2 below
        for (bool first : {false, true})
            for (int field : {0, 1, 2})
                QTest::addRow("%s, field %d", first ? "box in the dialog first" : "default made in the box alone", field)
                    << first << field;
    }
    void enterPressesTheDefaultMadeBeforeItsDialog()
    {
        QFETCH(bool, boxInDialogFirst);
        QFETCH(int, field);
        QDialog dialog;
        auto* form = new QFormLayout;
        QLineEdit* fields[3] = {new QLineEdit, new QLineEdit, new QLineEdit};
        auto* beside = new QPushButton(QStringLiteral("Sygnatura:..."));
        form->addRow(QStringLiteral("Cena:"), fields[0]);
        form->addRow(beside, fields[1]);
        form->addRow(QStringLiteral("Uwagi:"), fields[2]);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addLayout(form);
        auto* buttons = new QDialogButtonBox(boxInDialogFirst ? &dialog : nullptr);
        QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
        buttons->addButton(QStringLiteral("&Anuluj"), QDialogButtonBox::RejectRole);
        ok->setDefault(true);
        layout->addWidget(buttons);
        int besideClicks = 0;
        connect(beside, &QPushButton::clicked, &dialog, [&] { ++besideClicks; });
        connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        // Opened twice, as a dialog kept for its owner's life is.
        for (int opening = 0; opening < 2; ++opening) {
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            fields[field]->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), fields[field]);
            QTest::keyClick(fields[field], Qt::Key_Return);
            QTRY_VERIFY(!dialog.isVisible());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(besideClicks, 0);
        }
    }

    // Tab goes on from a field of several lines, as from a field of one line, and Shift+Tab comes back:
    // no tab character is written into it and the keyboard is not kept there.
    void tabLeavesTextFields_data()
    {
        QTest::addColumn<bool>("rich");
        QTest::newRow("plain text") << false;
        QTest::newRow("rich text") << true;
    }
    void tabLeavesTextFields()
    {
        QFETCH(bool, rich);
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        auto* before = new QLineEdit(&dialog);
        QWidget* notes = rich ? static_cast<QWidget*>(new QTextEdit(&dialog)) : new QPlainTextEdit(&dialog);
        auto* after = new QLineEdit(&dialog);
        for (QWidget* w : {static_cast<QWidget*>(before), notes, static_cast<QWidget*>(after)})
            layout->addWidget(w);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        notes->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), notes);
        QTest::keyClicks(notes, QStringLiteral("uwaga"));
        QTest::keyClick(notes, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), after);
        QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_COMPARE(QApplication::focusWidget(), notes);
        QTest::keyClick(notes, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_COMPARE(QApplication::focusWidget(), before);
        const QString text = rich ? static_cast<QTextEdit*>(notes)->toPlainText() : static_cast<QPlainTextEdit*>(notes)->toPlainText();
        QCOMPARE(text, QStringLiteral("uwaga"));
    }

    // Enter on a button that has the keyboard presses it, as Space does: also a button that never
    // becomes the window's default (a wizard's "Następny >", a field's "Tytuł..." beside the window's
    // default "Zapisz"); Enter in a field still presses the default.
    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<bool>("withDefault"); // the dialog has a default button of its own
        QTest::addColumn<QString>("focus");    // "button" or "field"
        QTest::addColumn<QString>("pressed");  // what Enter presses
        QTest::newRow("wizard, on its button") << false << "button" << "Następny >";
        QTest::newRow("wizard, in a field") << false << "field" << "";
        QTest::newRow("with a default, on another button") << true << "button" << "Następny >";
        QTest::newRow("with a default, in a field") << true << "field" << "Zapisz";
    }
    void enterPressesTheFocusedButton()
    {
        QFETCH(bool, withDefault);
        QFETCH(QString, focus);
        QFETCH(QString, pressed);
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        auto* field = new QLineEdit(&dialog);
        auto* next = new QPushButton(QStringLiteral("&Następny >"), &dialog);
        auto* save = new QPushButton(QStringLiteral("&Zapisz"), &dialog);
        layout->addWidget(field);
        layout->addWidget(next);
        layout->addWidget(save);
        for (QPushButton* b : {next, save})
            b->setAutoDefault(false);
        save->setVisible(withDefault);
        save->setDefault(withDefault);
        QStringList clicks;
        for (QPushButton* b : {next, save})
            connect(b, &QPushButton::clicked, &dialog, [&clicks, b] { clicks << Bare(b->text()); });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QWidget* target = focus == "button" ? static_cast<QWidget*>(next) : field;
        target->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key_Return);
        QTest::qWait(300); // a click drawn as one takes a moment
        QCOMPARE(clicks.join(QStringLiteral(", ")), pressed);
    }

    void windowsCarryTheProgramIcon()
    {
        QVERIFY(!ProgramUi::ProgramIcon().isNull());
        QWidget window;
        QDialog dialog(&window);
        window.show();
        dialog.show();
        for (QWidget* w : {static_cast<QWidget*>(&window), static_cast<QWidget*>(&dialog)})
            QCOMPARE(Picture(w->windowIcon()), Picture(ProgramUi::ProgramIcon()));
    }
};

int main(int argc, char** argv)
{
    if (argc > 2 && qstrcmp(argv[1], "--file-dates") == 0)
        return FileDatesMain(argc, argv);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestProgramUi test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_program_ui.moc"
