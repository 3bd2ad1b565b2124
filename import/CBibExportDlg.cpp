/*
 * Lets the user pick what to export and where, then drives the export engine held as a member.
 * Clicks write kind and scope, and UpdateControls works out from these, path and m_running which
 * controls are usable. OnCreateFile must yield a path before OnExport can start the engine; from
 * then on the timer calls Refresh, which copies the engine's texts and notices the end of the run.
 * The engine's questions and messages come through two callbacks that show their boxes on the
 * dialog's thread, and m_closing silences them while the dialog is destroyed.
 */
#include "CBibExportDlg.h"

#include "WorkerThread.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CBibExportDlg::CBibExportDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Eksport danych bibliograficznych"));
    auto* layout = new QVBoxLayout(this);

    auto* kindGroup = new QGroupBox(QStringLiteral("Rodzaj danych"), this);
    auto* kindLayout = new QHBoxLayout(kindGroup);
    m_kind[0] = new QRadioButton(QStringLiteral("hasła przedmiotowe"), kindGroup);
    m_kind[1] = new QRadioButton(QStringLiteral("opisy bibliograficzne"), kindGroup);
    for (int i = 0; i < 2; ++i) {
        kindLayout->addWidget(m_kind[i]);
        // The clicked signal is not sent by setChecked, so code that checks a button must also set
        // kind or scope and call UpdateControls.
        connect(m_kind[i], &QRadioButton::clicked, this, [this, i] {
            kind = i;
            UpdateControls();
        });
    }
    layout->addWidget(kindGroup);

    auto* scopeGroup = new QGroupBox(QStringLiteral("Zakres"), this);
    auto* scopeLayout = new QGridLayout(scopeGroup);
    m_scope[0] = new QRadioButton(QStringLiteral("cała baza"), scopeGroup);
    m_scope[1] = new QRadioButton(QStringLiteral("zestawienie"), scopeGroup);
    for (int i = 0; i < 2; ++i)
        connect(m_scope[i], &QRadioButton::clicked, this, [this, i] {
            scope = i;
            UpdateControls();
        });
    scopeLayout->addWidget(m_scope[0], 0, 0);
    // The order matters: index i is the box KindBox(i) returns and the flag kinds[i] that OnExport
    // passes to KindFlags.
    const char* const boxes[7] = {"książki",        "dok. dźwiękowe", "dok. filmowe",       "dok. elektroniczne",
                                  "druki muzyczne", "kartoteka",      "dok. kartograficzny"};
    for (int i = 0; i < 7; ++i) {
        m_boxes[i] = new QCheckBox(QString::fromUtf8(boxes[i]), scopeGroup);
        // Two boxes to a row from row 1: box 5 goes to row 3, column 1, and box 6 to row 4, column
        // 0, which leaves row 5 for the statement choice.
        scopeLayout->addWidget(m_boxes[i], 1 + i / 2, i % 2);
        connect(m_boxes[i], &QCheckBox::clicked, this, &CBibExportDlg::UpdateControls);
    }
    scopeLayout->addWidget(m_scope[1], 5, 0);
    m_statements = new QComboBox(scopeGroup);
    scopeLayout->addWidget(m_statements, 5, 1);
    layout->addWidget(scopeGroup);

    auto* fileRow = new QHBoxLayout;
    m_path = new QLineEdit(this);
    m_path->setReadOnly(true);
    fileRow->addWidget(m_path, 1);
    m_create = new QPushButton(QStringLiteral("&Utwórz plik"), this);
    connect(m_create, &QPushButton::clicked, this, &CBibExportDlg::OnCreateFile);
    fileRow->addWidget(m_create);
    layout->addLayout(fileRow);

    auto* counts = new QHBoxLayout;
    m_label = new QLabel(this);
    m_count = new QLabel(this);
    counts->addWidget(m_label);
    counts->addWidget(m_count, 1);
    layout->addLayout(counts);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    layout->addWidget(m_bar);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_exportButton = new QPushButton(QStringLiteral("&Eksportuj"), this);
    connect(m_exportButton, &QPushButton::clicked, this, &CBibExportDlg::OnExport);
    m_cancel = new QPushButton(QStringLiteral("&Zamknij"), this);
    connect(m_cancel, &QPushButton::clicked, this, &CBibExportDlg::reject);
    buttons->addWidget(m_exportButton);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);

    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);

    m_export.connection = &VeyApp().m_mainConnection;
    // Called by the worker. The inner lambda writes the local yes by reference, so RunOnThreadOf
    // has to return only after it has run. m_closing is looked at twice because closing may begin
    // while the question waits for the dialog's thread; the answer is then yes, without a box.
    m_export.askYesNo = [this](const QString& text) {
        if (m_closing)
            return true;
        bool yes = true;
        RunOnThreadOf(this, [&] { yes = m_closing || VeyMessageBox(text, Vey::MB_YESNO | Vey::MB_ICONQUESTION) == Vey::IDYES; });
        return yes;
    };
    m_export.message = [this](const QString& text) {
        if (!m_closing)
            RunOnThreadOf(this, [&] {
                if (!m_closing)
                    VeyMessageBox(text, Vey::MB_OK | Vey::MB_ICONEXCLAMATION);
            });
    };
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &CBibExportDlg::Refresh);

    // These match the initial 0 of kind and scope.
    m_kind[0]->setChecked(true);
    m_scope[0]->setChecked(true);
    m_boxes[0]->setChecked(true);
    FillStatements();
    UpdateControls();
}

CBibExportDlg::~CBibExportDlg()
{
    // Set before the wait, so that a question already handed over is answered without opening a
    // box. The loop ends only when the worker has, because the worker uses m_export and its
    // callbacks into this dialog.
    m_closing = true;
    m_export.RequestCancel();
    // A question the worker has just sent is answered by the events processed here.
    while (!m_export.Wait(20))
        QCoreApplication::processEvents();
}

void CBibExportDlg::FillStatements()
{
    m_statements->clear();
    int count = 0;
    QList<QStringList> rows;
    if (Sql::ScalarInt(&VeyApp().m_mainConnection, QStringLiteral("SELECT count(*) FROM ZESTAW"), count) && count > 0 &&
        Sql::Rows(&VeyApp().m_mainConnection, QStringLiteral("SELECT ZST_NAZWA FROM ZESTAW ORDER BY ZST_NAZWA"), rows))
        for (const QStringList& r : std::as_const(rows))
            m_statements->addItem(r.value(0));
    // Taken before the placeholder goes in, since the list has one entry afterwards. A failed
    // query ends here too, as if there were no statements.
    noStatements = m_statements->count() == 0;
    if (noStatements)
        m_statements->addItem(QStringLiteral("Brak zestawień"));
    m_statements->setCurrentIndex(0);
}

void CBibExportDlg::UpdateControls()
{
    const bool idle = !m_running;
    m_kind[0]->setEnabled(idle);
    m_kind[1]->setEnabled(idle);
    m_create->setEnabled(idle);
    const bool descriptions = kind == 1 && idle;
    m_scope[0]->setEnabled(descriptions);
    m_scope[1]->setEnabled(descriptions);
    for (QCheckBox* box : m_boxes)
        box->setEnabled(descriptions && scope == 0);
    m_statements->setEnabled(descriptions && scope == 1 && !noStatements);
    m_path->setText(path);

    // Headings need only a file. For descriptions of the whole base at least one box must be
    // checked, and for a statement the list must hold a real one, not the placeholder.
    bool ready = !path.isEmpty() && idle;
    if (ready && kind == 1) {
        if (scope == 0) {
            ready = false;
            for (QCheckBox* box : m_boxes)
                ready = ready || box->isChecked();
        } else {
            ready = !noStatements;
        }
    }
    m_exportButton->setEnabled(ready);
}

void CBibExportDlg::OnCreateFile()
{
    const QString chosen =
        chooseFile ? chooseFile()
                   : QFileDialog::getSaveFileName(this, QString(), QString(), QStringLiteral("wszystkie pliki (*)"), nullptr,
                                                  QFileDialog::DontConfirmOverwrite);
    // Dropped before the outcome is known: a cancelled dialog, a refused overwrite or a failed
    // open leaves no file chosen and the export button disabled.
    path.clear();
    if (!chosen.isEmpty()) {
        if (QFile::exists(chosen) &&
            VeyMessageBox(QStringLiteral("Plik ") + chosen + QStringLiteral(" już istnieje.\r\nCzy chcesz usunąć całą jego zawartość?"),
                          Vey::MB_OVERWRITE_QUESTION) != Vey::IDYES) {
            UpdateControls();
            return;
        }
        // Opening creates or empties the file at this point, not at export time. It is closed
        // again when the variable goes out of scope.
        QFile file(chosen);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            path = chosen;
        else
            VeyMessageBox(QStringLiteral("Nie można utworzyć pliku.\rDysk jest chroniony przed zapisem."),
                          Vey::MB_OK | Vey::MB_ICONSTOP);
    }
    UpdateControls();
}

void CBibExportDlg::OnExport()
{
    if (path.isEmpty() || m_running)
        return;
    int exportKind = CBibExport::Headings;
    QString selection;
    if (kind == 1 && scope == 0) {
        bool kinds[7];
        for (int i = 0; i < 7; ++i)
            kinds[i] = m_boxes[i]->isChecked();
        exportKind = CBibExport::DescriptionsByKind;
        selection = CBibExport::KindFlags(kinds);
    } else if (kind == 1) {
        exportKind = CBibExport::DescriptionsOfStatement;
        selection = m_statements->currentText();
    }
    m_running = true;
    UpdateControls();
    m_exportButton->setEnabled(false);
    m_cancel->setText(QStringLiteral("&Anuluj"));
    m_bar->setRange(1, 1);
    m_bar->setValue(1);
    m_timer.start();
    if (!m_export.Start(path, exportKind, selection)) {
        m_running = false;
        UpdateControls();
    }
}

void CBibExportDlg::Refresh()
{
    m_label->setText(m_export.Label());
    m_count->setText(m_export.Count());
    // QProgressBar shows a busy indicator for the range 0 to 0, so a maximum of 0 becomes 1.
    m_bar->setRange(0, qMax(1, m_export.BarMax()));
    m_bar->setValue(m_export.BarPos());
    // The end is found by polling, so it can be noticed about a second late. Until m_running is
    // cleared here, reject() keeps the dialog open and no new export can start.
    if (m_running && !m_export.Running()) {
        m_export.Wait();
        m_running = false;
        // A new export needs a file chosen again.
        path.clear();
        m_cancel->setText(QStringLiteral("&Zamknij"));
        m_cancel->setEnabled(true);
        m_timer.stop();
        UpdateControls();
    }
}

void CBibExportDlg::reject()
{
    // The dialog stays open and the timer goes on; once Refresh has seen the worker end, a further
    // close gets past this test.
    if (m_running) {
        m_export.RequestCancel();
        return;
    }
    if (!VeyApp().m_workingFolder.isEmpty())
        QDir::setCurrent(VeyApp().m_workingFolder);
    m_timer.stop();
    QDialog::reject();
}

void RunBibExportDialog(QWidget* parent, const QString& installationId, const QString& databaseVersionText)
{
    CBibExportDlg dlg(parent);
    // Set before exec, since an export can start as soon as the dialog runs.
    dlg.Engine().installationId = installationId;
    dlg.Engine().databaseVersionText = databaseVersionText;
    dlg.exec();
}
