/*
 * Builds the four backup pages and drives the quick archive run. Each page creates its widgets in
 * OnInitDialog and sets the wizard's buttons in OnPageShown. The folder chosen on the list page is
 * fetched by the run page when it appears, before it starts the worker. The worker's result then
 * decides how the user can go on: Next after a success, Finish after an unchecked archive, Cancel
 * after a failure.
 */
#include "CBackupPages.h"
#include "ui/HeaderCaptions.h"

#include "CArchiveDatabase.h"
#include "CProgressBarSink.h"
#include "CWizardDlg.h"
#include "QuickArchiveFiles.h"

#include "db/VeyMessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

#include <array>
#include <memory>
#include <QVBoxLayout>

// Paths under 75 characters come back unchanged. A longer one is cut after each slash, and leading
// parts are taken while their sum stays within 74: parts of 30, 30 and 20 keep the first two,
// because 80 is too long. The last component is kept whole, so the result can exceed 75 characters
// when that name is long.
QString ShortenArchivePath(const QString& path)
{
    if (path.size() < 75)
        return path;
    QStringList parts;
    int start = 0;
    for (int i = 0; i < path.size(); ++i)
        if (path.at(i) == QLatin1Char('/')) {
            parts << path.mid(start, i - start + 1);
            start = i + 1;
        }
    QString last = path.mid(start);
    // A path ending in a slash leaves nothing after the last cut, so the last part stands in:
    // "a/b/" gives "b/" as the final component.
    if (last.isEmpty() && !parts.isEmpty())
        last = parts.takeLast();
    QString shown;
    for (const QString& part : parts) {
        if (shown.size() + part.size() > 74)
            break;
        shown += part;
    }
    return shown + QStringLiteral(" ... /") + last;
}

// A step whose icon has not been created yet is left alone. State 0 only hides the icon and does
// not touch the bar; any negative state shows the error icon.
void CArchiveStep::SetState(int state)
{
    if (!icon)
        return;
    if (state == 0) {
        icon->hide();
        return;
    }
    const QStyle* style = QApplication::style();
    const QIcon image = style->standardIcon(state > 0 ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxCritical);
    icon->setPixmap(image.pixmap(16, 16));
    icon->setProperty("state", state);
    icon->show();
    // The run may have changed the bar's range, so the bar is filled to its current maximum and
    // not to a fixed 100.
    if (state > 0 && bar)
        bar->setValue(bar->maximum());
}

namespace {

// The label is returned so that a page can keep it and change the text later, as m_summary and
// m_status do.
QLabel* AddText(QVBoxLayout* layout, QWidget* window, const QString& text)
{
    auto* label = new QLabel(text, window);
    label->setWordWrap(true);
    layout->addWidget(label);
    return label;
}

} // namespace

// ---- 407 ----

void CBackupIntroPage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    AddTitle(QStringLiteral("Kreator składowania bazy danych."));
    AddText(m_layout, m_window,
            QStringLiteral("Kreator wykona kopię zapasową bazy danych programu %1 w katalogu szybkiej archiwizacji.\n\n"
                           "Naciśnij \"Następny\", aby kontynuować.")
                .arg(m_params.appName));
    m_layout->addStretch();
    m_log->WriteLine(QStringLiteral("Kreator składowania bazy danych został uruchomiony."));
    CleanTempFiles();
}

void CBackupIntroPage::OnPageShown()
{
    // Nothing precedes this page: GetBackPage answers -1.
    m_owner->EnableBack(false);
    m_owner->EnableNext(true);
    m_owner->EnableCancel(true);
    m_owner->EnableFinish(false);
}

bool CBackupIntroPage::CanCancel()
{
    return ConfirmQuit(QStringLiteral("Działanie kreatora składowania bazy danych zostało przerwane!"));
}

// ---- 438 ----

void CQuickArchiveListPage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    AddTitle(QStringLiteral("Szybka archiwizacja."));
    m_list = new QTreeWidget(m_window);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({QStringLiteral("Data i godzina"), QStringLiteral("Rozmiar pliku"), QStringLiteral("Wersja bazy"),
                             QStringLiteral("Suma kontrolna")});
    const int widths[] = {140, 75, 70, 90};
    for (int i = 0; i < 4; ++i) {
        m_list->setColumnWidth(i, widths[i]);
        m_list->headerItem()->setTextAlignment(i, Qt::AlignCenter);
    }
    WidenToCaptions(m_list->header());
    m_layout->addWidget(m_list, 1);
    m_summary = AddText(m_layout, m_window, QString());
    auto* row = new QHBoxLayout;
    m_folder = new QLabel(ShortenArchivePath(m_params.fastPath), m_window);
    m_folderButton = new QPushButton(QStringLiteral("Ustaw ścieżkę..."), m_window);
    row->addWidget(m_folder, 1);
    row->addWidget(m_folderButton);
    m_layout->addLayout(row);
    // m_window is the context object, so the connection ends when that window is destroyed; the
    // lambda itself works on the page.
    QObject::connect(m_folderButton, &QPushButton::clicked, m_window, [this] { OnSetFolder(); });
}

// The list is read from the disk each time the page appears, so it follows changes made in the
// folder meanwhile. Next stays enabled even when the list is empty, since the first archive has to
// be possible.
void CQuickArchiveListPage::OnPageShown()
{
    m_owner->EnableBack(true);
    m_owner->EnableNext(true);
    m_owner->EnableCancel(true);
    m_owner->EnableFinish(false);
    FillList();
}

void CQuickArchiveListPage::FillList()
{
    m_list->clear();
    bool searchError = false;
    QList<QuickArchiveFile> files = QuickArchiveFiles::List(m_params.fastPath, &searchError);
    if (files.isEmpty()) {
        // The placeholder row fills only the first column and carries no file name in its user
        // data, unlike the real rows below.
        m_list->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("<brak plików archiwizacji>")}));
        WidenToCells(m_list);
        m_summary->setText(QStringLiteral("Nie ma plików szybkiej archiwizacji."));
        return;
    }
    qint64 total = 0;
    for (const QuickArchiveFile& f : files) {
        const QDateTime t = f.modified;
        // The hour is padded with a space and the other parts with zeros: 5 March 2024, 9:07:02
        // reads "2024.03.05  9h 07m 02s".
        auto* item = new QTreeWidgetItem(QStringList{
            QString::asprintf("%4d.%02d.%02d %2dh %02dm %02ds", t.date().year(), t.date().month(), t.date().day(),
                              t.time().hour(), t.time().minute(), t.time().second()),
            QuickArchiveFiles::SizeText(f.size), f.versionText, QuickArchiveFiles::ChecksumText(f.name)});
        for (int i = 0; i < 4; ++i)
            item->setTextAlignment(i, Qt::AlignCenter);
        // None of the four columns shows the file name, so the row carries it as data.
        item->setData(0, Qt::UserRole, f.name);
        m_list->addTopLevelItem(item);
        total += f.size;
    }
    WidenToCells(m_list);
    m_summary->setText(QStringLiteral("Łącznie zarchiwizowane pliki zajmują %1 przestrzeni dyskowej.\nNaciśnij \"Następny\" "
                                      "w celu wykonania archiwizacji.")
                           .arg(QuickArchiveFiles::MegabytesText(total)));
}

// An empty answer from the folder choice changes nothing. Otherwise the full path goes into both
// this page's parameters, which the run page and RunBackup read, and the wizard's; the label gets
// only the shortened form.
void CQuickArchiveListPage::OnSetFolder()
{
    const QString chosen =
        BrowseForFolder(m_window, QStringLiteral("Wybierz katalog dla składowania plików szybkiej archiwizacji ") + m_params.appName);
    if (chosen.isEmpty())
        return;
    m_params.fastPath = chosen;
    m_owner->m_params.fastPath = chosen;
    m_folder->setText(ShortenArchivePath(chosen));
    // Showing the page again refills the list from the new folder.
    OnPageShown();
}

// ---- 440 ----

void CQuickArchiveRunPage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    AddTitle(QStringLiteral("Składowanie szybkiej archiwizacji."));
    auto* grid = new QGridLayout;
    const QString texts[3] = {QStringLiteral("1. Tworzenie archiwum bazy danych."), QStringLiteral("2. Kompresja pliku archiwum."),
                              QStringLiteral("3.Testowanie archiwum.")};
    for (int i = 0; i < 3; ++i) {
        m_steps[i].icon = new QLabel(m_window);
        m_steps[i].icon->setFixedSize(16, 16);
        m_steps[i].label = new QLabel(texts[i], m_window);
        m_steps[i].bar = new QProgressBar(m_window);
        m_steps[i].bar->setRange(0, 100);
        m_steps[i].bar->setValue(0);
        grid->addWidget(m_steps[i].icon, i, 0);
        grid->addWidget(m_steps[i].label, i, 1);
        grid->addWidget(m_steps[i].bar, i, 2);
        // Runs once the step's icon exists, because SetState returns early without one.
        m_steps[i].SetState(0);
    }
    m_layout->addLayout(grid);
    m_status = AddText(m_layout, m_window, QString());
    m_layout->addStretch();
}

// All four buttons are off while the archive is being made; the completion function below turns on
// the one that fits the result.
void CQuickArchiveRunPage::OnPageShown()
{
    m_owner->EnableBack(false);
    m_owner->EnableNext(false);
    m_owner->EnableCancel(false);
    m_owner->EnableFinish(false);
    // This page got its parameters in Prepare, before the user could choose a folder, so the path
    // is fetched again from page 1, the list page. It must happen before MakeDatabaseRun is
    // called.
    if (CWizardPage* list = m_owner->GetPage(1))
        m_params.fastPath = list->m_params.fastPath;
    if (m_owner->m_engine.WorkFolder().isEmpty())
        m_owner->m_engine.SetWorkFolder(m_params.tempFolder);
    // Clears the marks and bars of an earlier run, so that a repeated visit starts from zero.
    for (CArchiveStep& s : m_steps) {
        s.SetState(0);
        s.bar->setValue(0);
    }
    m_status->clear();
    m_report.clear();
    struct Sinks {
        CProgressBarSink backup, pack, test;
    };
    // The sinks hold atomics and can be neither copied nor moved; the braces construct each one in
    // place from its bar. The shared pointer keeps them alive as long as the worker function that
    // holds it.
    auto sinks = std::shared_ptr<Sinks>(new Sinks{CProgressBarSink(m_steps[0].bar), CProgressBarSink(m_steps[1].bar),
                                               CProgressBarSink(m_steps[2].bar)});
    // Both functions hold the run: the second still reads its check result, refusal flag and
    // failed step after the work has ended.
    auto run = std::shared_ptr<CArchiveDatabase>(MakeDatabaseRun());
    run->m_engine.SetWorkFolder(m_params.tempFolder);
    // The first function makes the archive and reports progress only through the sinks. Icons,
    // texts and buttons are left to the second, which reads the m_result and m_report the first
    // one wrote.
    RunWorker(
        [this, run, sinks] {
            m_result = run->RunQuickArchive(m_report, false, &sinks->backup, &sinks->pack, &sinks->test);
        },
        [this, run] {
            if (m_result == CArchiveDatabase::QuickOk) {
                for (CArchiveStep& s : m_steps)
                    s.SetState(1);
                m_owner->EnableCancel(false);
                m_owner->EnableNext(true);
                m_owner->EnableBack(false);
                m_status->setText(QStringLiteral("Wszystkie operacje zakończyły się sukcesem. Naciśnij klawisz Następny w celu kontynuacji"));
                m_log->WriteLine(QStringLiteral("Operacja szybkiej archiwizacji zakończyła się sukcesem."));
                return;
            }
            if (m_result == CArchiveDatabase::QuickUnchecked) {
                // The archive is written, tested and recorded, but it is no plain success: the first step is
                // failed only when the database itself could not be checked before its backup; what else
                // was not checked (or what the restore would refuse) the status line says.
                for (CArchiveStep& s : m_steps)
                    s.SetState(1);
                const bool databaseUnchecked = run->m_checkResult != CDatabaseCheck::Consistent;
                if (databaseUnchecked)
                    m_steps[0].SetState(-1);
                // The report's lines end in CR LF; blank ones are dropped and the last remaining
                // one becomes the warning.
                const QStringList lines = m_report.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
                VeyMessageBox(lines.isEmpty() ? QString() : lines.last().trimmed(), Vey::MB_OK | Vey::MB_ICONWARNING);
                // One text is chosen in order of precedence: a database that was not checked, then
                // an archive the restore would refuse, then one whose restorability was not
                // checked.
                m_status->setText(databaseUnchecked ? QStringLiteral("Archiwum zostało zapisane, ale baza nie została sprawdzona "
                                                                     "przed jego wykonaniem.")
                                  : run->m_restoreRefuses ? QStringLiteral("Archiwum zostało zapisane, ale program go nie odtworzy.")
                                                          : QStringLiteral("Archiwum zostało zapisane, ale nie sprawdzono, czy "
                                                                           "program je odtworzy."));
                m_log->WriteLine(QStringLiteral("Operacja szybkiej archiwizacji zapisała archiwum, które nie zostało sprawdzone."));
                // The archive is there and recorded: the wizard ends (the start-up goes on, warned).
                m_owner->EnableFinish(true);
                return;
            }
            // Steps count from 1 here and from 0 in m_steps. With failed = 2, step 0 is marked
            // done, step 1 failed, and step 2 keeps its hidden icon. A value of 0 marks nothing;
            // one above 3 marks all three done and none failed.
            const int failed = run->m_failedStep;
            for (int i = 0; i < 3; ++i)
                if (i + 1 < failed)
                    m_steps[i].SetState(1);
            if (failed >= 1 && failed <= 3)
                m_steps[failed - 1].SetState(-1);
            // The failure's own text is the report's last line.
            const QStringList lines = m_report.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
            if (!lines.isEmpty())
                VeyMessageBox(lines.last(), Vey::MB_OK | Vey::MB_ICONERROR);
            m_status->setText(QStringLiteral("Operacja szybkiej archiwizacji nie powiodła się."));
            m_log->WriteLine(QStringLiteral("Operacja szybkiej archiwizacji nie powiodła się."));
            // Back and Next stay off, so after a failure the page can only be cancelled; CanCancel
            // permits that once the worker has stopped.
            m_owner->EnableCancel(true);
        });
}

// ---- 441 ----

void CQuickArchiveDonePage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    AddTitle(QStringLiteral("Gratulacje!"));
    AddText(m_layout, m_window,
            QStringLiteral("Szybkie składowanie zakończone pomyślnie.\n\nZaleca się przechowywanie kopii szybkiej archiwizacji "
                           "na osobnym napędzie dyskowym - najlepiej na twardym dysku innego komputera."));
    m_layout->addStretch();
    // The introduction cleans the temporary files at the start, and this page does it again once
    // the archive is made.
    CleanTempFiles();
    m_log->WriteLine(QStringLiteral("Kreator składowania bazy danych został zakończony pomyślnie."));
}

void CQuickArchiveDonePage::OnPageShown()
{
    // Both neighbours of this page are -1, so Finish is the only way on.
    m_owner->EnableBack(false);
    m_owner->EnableNext(false);
    m_owner->EnableCancel(false);
    m_owner->EnableFinish(true);
}
