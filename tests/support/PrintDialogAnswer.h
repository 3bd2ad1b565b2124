#pragma once
// The print dialog ("Drukowanie") answered as a user answers it on a machine without a printer: a home
// folder of its own with a documents folder, the dialog's print button pressed once it shows, and every
// other window that comes after it (the dialog again, a question of Qt's own) named and closed.
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

struct PrintDialogAnswer {
    QTemporaryDir user;
    QString offered;     // the PDF file the dialog offered (empty: it offered none)
    bool pressed = false; // the dialog came and its print button was pressed
    QStringList others;   // what came besides

    static bool MachineHasPrinter() { return !QPrinterInfo::availablePrinterNames().isEmpty(); }
    QString Documents() const { return user.filePath(QStringLiteral("Documents")); }

    // Runs action (which shows the dialog) in the user's home folder.
    void Run(const std::function<void()>& action)
    {
        QDir(user.path()).mkpath(QStringLiteral("Documents"));
        const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", user.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", user.filePath(QStringLiteral(".config")).toUtf8());
        QTimer poller;
        poller.setInterval(50);
        QObject::connect(&poller, &QTimer::timeout, [this] { Answer(); });
        poller.start();
        action();
        poller.stop();
        qputenv("HOME", home);
        if (config.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", config);
    }

private:
    void Answer()
    {
        QWidget* modal = QApplication::activeModalWidget();
        auto* dialog = qobject_cast<QPrintDialog*>(modal);
        if (modal && (!dialog || pressed)) {
            others << QString::fromLatin1(modal->metaObject()->className()) + QStringLiteral(": ") + modal->windowTitle();
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                others << box->text();
            if (auto* d = qobject_cast<QDialog*>(modal))
                d->reject();
            else
                modal->close();
            return;
        }
        if (!dialog)
            return;
        offered = dialog->printer()->outputFormat() == QPrinter::PdfFormat ? dialog->printer()->outputFileName() : QString();
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        QAbstractButton* print = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
        // Pressed outside the poll, which answers whatever comes next.
        if (print)
            QTimer::singleShot(0, print, &QAbstractButton::click);
        else
            QTimer::singleShot(0, dialog, &QDialog::reject);
        pressed = true;
    }
};
