/*
 * Lists the quick archives of one folder and lets the user test them, delete them or choose
 * another folder. FillList rebuilds the rows from the disk, and the test and delete handlers then
 * read names and checksums back from the cells, so the table is also their working data. m_folder
 * is the prefix of each file path, and m_bEmpty tells real rows from the placeholder. Changing the
 * folder goes through the static ChooseFolder, which also works without an open dialog.
 */
#include "CQuickArchiveFilesDlg.h"

#include "CArchiveDatabase.h"
#include "CVolumeArchive.h"
#include "ui/HeaderCaptions.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "ui/CVEYListCtrl.h"
#include "QuickArchiveFiles.h"
#include "db/VeyMessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kPickerTitle = QStringLiteral("Wybierz katalog dla szybkiej archiwizacji programu VEY Lumetra");
const QString kUnknown = QStringLiteral("???");

QString DefaultPicker(QWidget* parent, const QString& title, const QString& start)
{
    return QFileDialog::getExistingDirectory(parent, title, start.isEmpty() ? QDir::homePath() : start,
                                             QFileDialog::ShowDirsOnly);
}

// File names are appended directly to the result. An empty folder stays empty, because a slash
// added to it would name the root directory.
QString WithSlash(const QString& folder)
{
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

// The picker can be replaced, since ChooseFolder goes through this variable; an empty function
// there counts as a cancelled choice.
std::function<QString(QWidget*, const QString&, const QString&)> CQuickArchiveFilesDlg::s_folderPicker = DefaultPicker;

CQuickArchiveFilesDlg::CQuickArchiveFilesDlg(CProgramSettings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings)
{
    setWindowTitle(QStringLiteral("Zarządzanie plikami szybkiej archiwizacji"));
    auto* layout = new QVBoxLayout(this);

    auto* listGroup = new QGroupBox(QStringLiteral("Lista szybkich archiwizacji"), this); // 1666
    auto* listLayout = new QVBoxLayout(listGroup);
    m_list = new CVEYListCtrl(listGroup);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    listLayout->addWidget(m_list);
    auto* row = new QHBoxLayout;
    m_usage = new QLabel(listGroup);
    row->addWidget(m_usage, 1);
    m_testButton = new QPushButton(QStringLiteral("&Testuj"), listGroup);
    m_deleteButton = new QPushButton(QStringLiteral("&Usuń"), listGroup);
    row->addWidget(m_testButton);
    row->addWidget(m_deleteButton);
    listLayout->addLayout(row);
    layout->addWidget(listGroup);

    auto* folderGroup = new QGroupBox(QStringLiteral("Katalog składowania plików szybkiej archiwizacji"), this); // 1667
    auto* folderLayout = new QHBoxLayout(folderGroup);
    m_folderEdit = new QLineEdit(folderGroup);
    m_folderEdit->setReadOnly(true);
    m_browseButton = new QPushButton(QStringLiteral("&Przeglądaj"), folderGroup);
    folderLayout->addWidget(m_folderEdit, 1);
    folderLayout->addWidget(m_browseButton);
    layout->addWidget(folderGroup);

    m_closeButton = new QPushButton(QStringLiteral("&Zamknij"), this);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_closeButton);
    layout->addLayout(bottom);

    connect(m_testButton, &QPushButton::clicked, this, &CQuickArchiveFilesDlg::OnTest);
    connect(m_deleteButton, &QPushButton::clicked, this, &CQuickArchiveFilesDlg::OnDelete);
    connect(m_browseButton, &QPushButton::clicked, this, &CQuickArchiveFilesDlg::OnBrowse);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CQuickArchiveFilesDlg::ShowContextMenu);

    m_settings.SetDlgFont(this);
    m_list->setFont(font());
    // The column numbers are a contract with the rest of the class: TestRow reads the checksum
    // from 3 and the name from 4 and writes the status to 5, and OnDelete takes the name from 4.
    m_list->InsertColumn(0, QStringLiteral("Data i godzina"), Qt::AlignHCenter, 110);
    m_list->InsertColumn(1, QStringLiteral("Rozmiar pliku"), Qt::AlignHCenter, 75);
    m_list->InsertColumn(2, QStringLiteral("Wersja bazy"), Qt::AlignHCenter, 70);
    m_list->InsertColumn(3, QStringLiteral("Suma kontrolna"), Qt::AlignHCenter, 88);
    m_list->InsertColumn(4, QStringLiteral("Nazwa pliku"), Qt::AlignHCenter, 120);
    m_list->InsertColumn(5, QStringLiteral("Status"), Qt::AlignHCenter, 45);
    WidenToCaptions(m_list->horizontalHeader());

    // m_folder keeps its trailing slash throughout; native separators are used only for the text
    // shown.
    m_folder = WithSlash(m_settings.GetFastPath());
    m_folderEdit->setText(QDir::toNativeSeparators(m_folder));
    FillList();
}

CQuickArchiveFilesDlg::~CQuickArchiveFilesDlg() = default;

QString CQuickArchiveFilesDlg::Folder() const { return m_folder; }

void CQuickArchiveFilesDlg::SetButtons()
{
    m_testButton->setEnabled(!m_bEmpty);
    m_deleteButton->setEnabled(!m_bEmpty);
}

// Rows keep the order QuickArchiveFiles::List returns, and OnDelete relies on the newest archive
// being row 0. Refilling resets each status to unknown, so earlier test results are lost.
void CQuickArchiveFilesDlg::FillList()
{
    m_list->DeleteAllItems();
    bool searchError = false;
    const QList<QuickArchiveFile> files = QuickArchiveFiles::List(m_folder, &searchError);
    // With no folder set, a failed search is expected and raises no message.
    if (searchError && !m_folder.isEmpty())
        VeyMessageBox(QStringLiteral("Błąd przy szukaniu pliku!"), Vey::MB_OK | Vey::MB_ICONERROR);
    if (files.isEmpty()) {
        // The placeholder is a real row and can be selected, which is why the handlers ask
        // m_bEmpty and not only the selection.
        const int r = m_list->InsertItem(0, QStringLiteral("<brak plików archiwizacji>"));
        m_list->SetItemText(r, 4, QStringLiteral("<brak>"));
        m_usage->setText(QStringLiteral("Zajętość dysku: 0 Mb."));
        m_bEmpty = true;
    } else {
        qint64 total = 0;
        for (const QuickArchiveFile& f : files) {
            const int r = m_list->InsertItem(m_list->GetItemCount(), QuickArchiveFiles::DateText(f.modified));
            m_list->SetItemText(r, 1, QuickArchiveFiles::SizeText(f.size));
            m_list->SetItemText(r, 2, f.versionText);
            m_list->SetItemText(r, 3, QuickArchiveFiles::ChecksumText(f.name));
            m_list->SetItemText(r, 4, f.name);
            m_list->SetItemText(r, 5, kUnknown);
            total += f.size;
        }
        // Whole units of 1048576 bytes, rounded down: 1500000 bytes show as 1, and anything
        // smaller than one unit as 0.
        m_usage->setText(QStringLiteral("Zajętość dysku: %1 Mb.").arg(total / 1048576));
        m_bEmpty = false;
    }
    SetButtons();
}

// The expected checksum comes from the cell text: the first two characters are dropped and the
// rest is read as hexadecimal, so a cell "0x1A2B" would give 6699. If that fails, the row is
// marked bad without the file being tested.
bool CQuickArchiveFilesDlg::TestRow(int row, bool withBox)
{
    const QString name = m_list->GetItemText(row, 4);
    bool ok = false;
    const quint32 expected = m_list->GetItemText(row, 3).mid(2).toUInt(&ok, 16);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool good = ok && QuickArchiveFiles::Test(m_folder + name, expected);
    // The wait cursor is taken off before the message box opens, so the box does not appear under
    // it.
    QApplication::restoreOverrideCursor();
    if (!good && withBox)
        VeyMessageBox(QStringLiteral("Błędna suma kontrolna pliku!"), Vey::MB_OK | Vey::MB_ICONERROR);
    m_list->SetItemText(row, 5, good ? QStringLiteral("OK!") : QStringLiteral("błąd!"));
    return good;
}

// Tests the selected row whatever its status, so a row already marked can be tested again;
// OnTestAll skips such rows.
void CQuickArchiveFilesDlg::OnTest()
{
    const int row = m_list->GetSelectedItem();
    if (m_bEmpty || row < 0) {
        VeyMessageBox(QStringLiteral("Wybierz plik archiwizacji!"), Vey::MB_OK | Vey::MB_ICONWARNING);
        return;
    }
    TestRow(row, true);
}

// Goes only through rows whose status is still unknown and shows no box for a bad one, so one
// damaged file does not halt the pass. The final SetButtons restores both buttons according to
// m_bEmpty.
void CQuickArchiveFilesDlg::OnTestAll()
{
    if (m_bEmpty)
        return;
    m_testButton->setEnabled(false);
    m_deleteButton->setEnabled(false);
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        if (m_list->GetItemText(row, 5) == kUnknown)
            TestRow(row, false);
    SetButtons();
}

// Refusals come first, then the question, then the removal. The newest archive is refused
// outright; an older one is compared with the rows above it, which are the newer ones.
void CQuickArchiveFilesDlg::OnDelete()
{
    const int row = m_list->GetSelectedItem();
    if (m_bEmpty || row < 0) {
        VeyMessageBox(QStringLiteral("Wybierz plik archiwizacji!"), Vey::MB_OK | Vey::MB_ICONWARNING);
        return;
    }
    if (row == 0) {
        VeyMessageBox(QStringLiteral("Nie można usunąć najnowszej kopii zapasowej!"), Vey::MB_OK | Vey::MB_ICONWARNING);
        return;
    }
    const QString path = m_folder + m_list->GetItemText(row, 4);
    // An archive not marked as unchecked (CArchiveDatabase::UncheckedMarkPath) and whole (its checksum the
    // name's) may be the last one known to restore: it goes only while a newer archive of the same library
    // stands in for it, one not marked and whole. Another library's archive in the folder, or a damaged
    // one, does not.
    const auto unchecked = [this](int r) {
        return QFileInfo::exists(CArchiveDatabase::UncheckedMarkPath(m_folder + m_list->GetItemText(r, 4)));
    };
    // Takes the checksum from the file name and not from the cell, and a name that does not parse
    // counts as not whole.
    const auto whole = [this](int r) {
        quint32 expected = 0;
        return CVolumeArchive::ParseQuickArchiveName(m_list->GetItemText(r, 4), nullptr, &expected) &&
               QuickArchiveFiles::Test(m_folder + m_list->GetItemText(r, 4), expected);
    };
    // A marked archive skips this protection and goes straight to the question.
    if (!unchecked(row)) {
        const QString library = QuickArchiveFiles::Library(path);
        bool newerOfLibrary = false, standsIn = false;
        // Stops at the first newer archive that can stand in. The mark is looked up before the
        // checksum is tested, so marked files are not read. Example: row 0 is library A and
        // marked, row 1 is library B, and row 2 of A is selected. Row 0 fails on its mark and row
        // 1 on its library, so nothing stands in.
        for (int r = 0; r < row && !standsIn; ++r) {
            if (QuickArchiveFiles::Library(m_folder + m_list->GetItemText(r, 4)) != library)
                continue;
            newerOfLibrary = true;
            standsIn = !unchecked(r) && whole(r);
        }
        // The selected file is tested only when nothing stands in for it. If it is damaged itself,
        // it protects nothing and may be deleted.
        if (!standsIn && whole(row)) {
            // Chooses between the two refusals. The first needs at least one newer archive of this
            // library and a mark on all of them; with none, or with an unmarked but damaged one,
            // the second text is shown.
            bool everyNewerMarked = newerOfLibrary;
            for (int r = 0; r < row && everyNewerMarked; ++r)
                everyNewerMarked = QuickArchiveFiles::Library(m_folder + m_list->GetItemText(r, 4)) != library || unchecked(r);
            VeyMessageBox(everyNewerMarked
                              ? QStringLiteral("Nie można usunąć najnowszej sprawdzonej kopii zapasowej: nowsze kopie nie zostały sprawdzone!")
                              : QStringLiteral("Nie można usunąć ostatniej sprawdzonej kopii zapasowej bazy '%1': nie ma nowszej kopii tej "
                                               "bazy, która byłaby sprawdzona i miała sumę kontrolną zgodną z nazwą!")
                                    .arg(library),
                          Vey::MB_OK | Vey::MB_ICONWARNING);
            return;
        }
    }
    if (VeyMessageBox(QStringLiteral("Czy na pewno usunąć plik szybkiej archiwizacji:\n%1 ?").arg(QDir::toNativeSeparators(path)),
                      Vey::MB_YESNO | Vey::MB_ICONQUESTION) != Vey::IDYES)
        return;
    QFile file(path);
    // On failure both the row and the mark stay, so the table still matches the folder.
    if (!file.remove()) {
        VeyMessageBox(path + QStringLiteral("\n") + file.errorString(), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    // The archive's mark goes with it: it stands for nothing once the archive is gone.
    QFile::remove(CArchiveDatabase::UncheckedMarkPath(path));
    // Only this row is removed, without a refill, so the other rows keep their test results.
    m_list->DeleteItem(row);
    if (m_list->GetItemCount() == 0) {
        m_bEmpty = true;
        SetButtons();
    }
}

void CQuickArchiveFilesDlg::OnBrowse() { ChooseFolder(this, m_folder, &m_settings, this); }

// The enabled states are fixed at the moment of building, so the menu is built anew for each
// request. Deletion is enabled for any selected row; the finer refusals are left to OnDelete.
QMenu* CQuickArchiveFilesDlg::BuildContextMenu()
{
    auto* menu = new QMenu(this); // 353
    QAction* test = menu->addAction(QStringLiteral("&Testuj"), this, &CQuickArchiveFilesDlg::OnTest);
    QAction* testAll = menu->addAction(QStringLiteral("Testuj &wszystkie"), this, &CQuickArchiveFilesDlg::OnTestAll);
    menu->addSeparator();
    QAction* remove = menu->addAction(QStringLiteral("Usuń"), this, &CQuickArchiveFilesDlg::OnDelete);
    const bool selected = m_list->GetSelectedItem() >= 0;
    test->setEnabled(!m_bEmpty && selected);
    testAll->setEnabled(!m_bEmpty);
    remove->setEnabled(!m_bEmpty && selected);
    return menu;
}

void CQuickArchiveFilesDlg::ShowContextMenu(const QPoint& pos)
{
    QMenu* menu = BuildContextMenu();
    // The list is a scroll area, so the position it reports is relative to its viewport and is
    // mapped from there.
    menu->exec(m_list->viewport()->mapToGlobal(pos));
    // exec has returned by now. Without this call each menu would stay a child of the dialog until
    // the dialog is destroyed.
    menu->deleteLater();
}

// Returns 1 when a new folder was stored, 0 when nothing was chosen or the folder is the same, -1
// when access is insufficient and -100 without settings. Only the 1 case changes the settings or
// the dialog.
int CQuickArchiveFilesDlg::ChooseFolder(QWidget* parent, const QString& currentFolder, CProgramSettings* settings,
                                        CQuickArchiveFilesDlg* dialog)
{
    if (!settings)
        return -100;
    const QString chosen = s_folderPicker ? s_folderPicker(parent, kPickerTitle, currentFolder) : QString();
    if (chosen.isEmpty())
        return 0;
    const QString folder = WithSlash(QDir::cleanPath(chosen));
    // Both sides are cleaned, so "/a/b" and "/a/b/" count as the same folder and cause no store or
    // refill.
    if (QDir::cleanPath(folder) == QDir::cleanPath(currentFolder))
        return 0;
    // Checked before storing, so a folder without full access never replaces the current one.
    if (!QuickArchiveFiles::HasFullAccess(folder)) {
        VeyMessageBox(QStringLiteral("Folder szybkiej archiwizacji musi mieć pełne prawa dostępu!"),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        return -1;
    }
    settings->SetFastPath(folder);
    if (dialog) {
        // The path is read back from the settings, so the dialog shows what they hold after
        // SetFastPath.
        dialog->m_folder = WithSlash(settings->m_strFastPath);
        dialog->m_folderEdit->setText(QDir::toNativeSeparators(dialog->m_folder));
        dialog->FillList();
    }
    return 1;
}

void RunQuickArchiveFilesDialog(QWidget* parent)
{
    // The dialog keeps a reference to the settings, so it cannot be built without them.
    if (!VeyApp().m_settings)
        return;
    CQuickArchiveFilesDlg dlg(*VeyApp().m_settings, parent);
    dlg.exec();
}

// No dialog is passed, so the choice is only stored; the result codes are those of ChooseFolder.
int ChooseQuickArchiveFolder(QWidget* parent, const QString& currentFolder)
{
    return CQuickArchiveFilesDlg::ChooseFolder(parent, currentFolder, VeyApp().m_settings);
}
