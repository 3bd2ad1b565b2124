#pragma once
// The ISO 2709 command of the main window run as a librarian runs it, with the reading module built beside
// the tests (VEYIMP_PATH): its file dialog answered with the file, and the question of the page (asked
// when records read in more than one page) answered with a page; the message boxes it showed.

#include "app/admin/CIso2709Import.h"
#include "app/frame/ImportWiring.h"
#include "db/AppContext.h"
#include "db/AppPaths.h"
#include "import/CCodePageBox.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class Iso2709Command {
public:
    int pageAnswer = 0;               // the page the question is answered with (0: recognised)
    bool cancel = false;              // the question answered with "Anuluj"
    std::function<void()> whileAsked; // run while the question is open, before it is answered
    QStringList pageNotes;            // what each question showed (its labels joined by "|")

    // The command over the file; the message boxes it showed. The file goes into the dialog's name field
    // as well: selecting it leaves that field alone while it has the focus.
    QStringList Run(const QString& file)
    {
        TestMessageBoxes boxes;
        QTimer answer;
        pageNotes.clear();
        QObject::connect(&answer, &QTimer::timeout, [this, file] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                dialog->selectFile(file);
                if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    name->setText(file);
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            } else if (auto* question = qobject_cast<CCodePageDlg*>(QApplication::activeModalWidget());
                       question && question->isVisible() && question->result() == 0) {
                QStringList texts;
                for (const QLabel* label : question->findChildren<QLabel*>())
                    texts << label->text();
                pageNotes << texts.join('|');
                if (whileAsked)
                    whileAsked();
                question->Box()->SetPage(pageAnswer);
                question->setResult(-1);
                QMetaObject::invokeMethod(question, cancel ? "reject" : "accept", Qt::QueuedConnection);
            }
        });
        answer.start(50);
        RunIso2709Import(nullptr, VEYIMP_PATH);
        answer.stop();
        return boxes.texts();
    }
};

// The bank the command saves into: a fresh bank database opened as the program's bank connection, with
// the import's services installed and the log folder made (the program makes its folders at start).
inline bool OpenCommandBank(std::unique_ptr<TestDb::Fresh>& bank)
{
    bank = std::make_unique<TestDb::Fresh>(TestDb::Kind::Bank);
    if (!bank->ok())
        return false;
    VeyApp().m_bankConnection.SetDSN(bank->connectionString());
    if (!VeyApp().m_bankConnection.Open())
        return false;
    InstallImportServices();
    return QDir().mkpath(VeyPaths::LogFolder());
}
inline void CloseCommandBank(std::unique_ptr<TestDb::Fresh>& bank)
{
    VeyApp().m_bankConnection.Close();
    bank.reset();
}
