/*
 * Builds four modal dialogs around the statement holders. The edit dialog copies its public
 * members into the widgets in Run, and accept copies them back and stores them through the holder.
 * The list dialog reads its rows once at construction, and its accept hands the chosen row to the
 * holder. The choice and print options dialogs touch no database and only report what was ticked.
 * All of them take their font from the program settings.
 */
#include "StatementDialogs.h"

#include "CSelectedBankStatement.h"
#include "StatementHolders.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

void DialogFont(QWidget* w)
{
    // Without a settings object the dialog keeps Qt's default font.
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(w);
}

} // namespace

// ---- CStatementEditDlg ----

CStatementEditDlg::CStatementEditDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Dodaj nowe zestawienie"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Nazwa zestawienia:"), this));
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("name"));
    m_nameEdit->setMaxLength(100);
    layout->addWidget(m_nameEdit);
    layout->addWidget(new QLabel(QStringLiteral("Uwagi:"), this));
    m_notesEdit = new QPlainTextEdit(this);
    m_notesEdit->setObjectName(QStringLiteral("notes"));
    layout->addWidget(m_notesEdit);
    m_wwwBox = new QCheckBox(QStringLiteral("&Zestawienie dostępne przez WWW"), this);
    layout->addWidget(m_wwwBox);
    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("Dodaj"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole);
    // QDialog::accept is virtual, so the signal reaches the override below, which may refuse to
    // close.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    DialogFont(this);
}

CStatementEditDlg::~CStatementEditDlg() = default;

// A null result means that accept closes the dialog without storing anything.
CSelectedStatement* CStatementEditDlg::Holder() const
{
    if (m_target == 0)
        return &LibraryStatement();
    if (m_target == 1)
        return &BankStatement();
    return nullptr;
}

int CStatementEditDlg::Run()
{
    // The mode is fixed before the dialog opens. Since accept leaves the typed name in m_name, a
    // caller that runs the same object again to create another statement must clear it first.
    m_modify = !m_name.isEmpty();
    setWindowTitle(m_modify ? QStringLiteral("Modyfikacja opisu zestawienia") : QStringLiteral("Nowe zestawienie"));
    m_ok->setText(m_modify ? QStringLiteral("Modyfikuj") : QStringLiteral("Dodaj"));
    m_nameEdit->setText(m_name);
    m_notesEdit->setPlainText(m_notes);
    m_wwwBox->setChecked(m_www != 0);
    // A hidden box still keeps its tick, so accept reads m_www back from it for the bank too, as 0
    // or 1.
    m_wwwBox->setVisible(m_target != 1);
    return exec();
}

void CStatementEditDlg::accept()
{
    // The members are overwritten before any check, so they hold the typed text even when the name
    // is refused or the question is answered No. A name of spaces only trims to an empty one.
    m_name = m_nameEdit->text().trimmed();
    m_notes = m_notesEdit->toPlainText();
    m_www = m_wwwBox->isChecked() ? 1 : 0;
    if (m_name.isEmpty()) {
        VeyMessageBox(QStringLiteral("Nie nadano nazwy zestawienia!"), Vey::MB_OK | Vey::MB_ICONWARNING);
        // Returning without QDialog::accept keeps the dialog open, with the typed text still in
        // place.
        return;
    }
    const QString question = m_modify ? QStringLiteral("Czy na pewno chcesz zmodyfikować zestawienie?")
                                      : QStringLiteral("Czy na pewno chcesz utworzyć nowe zestawienie?");
    if (VeyMessageBox(question, Vey::MB_YESNO | Vey::MB_ICONQUESTION) != Vey::IDYES) {
        // No: the dialog closes and nothing is stored.
        QDialog::accept();
        return;
    }
    if (CSelectedStatement* holder = Holder()) {
        const int rc = m_modify ? holder->Modify(m_name, m_notes, m_www) : holder->Create(m_name, m_notes, m_www);
        // A negative result leaves the dialog open so the user can correct the entry or cancel.
        if (rc < 0)
            return; // the holder has shown the reason
        // Only a creation changes the selection; a modification leaves it alone.
        if (!m_modify && m_selectNew)
            holder->SelectRecord();
    }
    QDialog::accept();
}

// ---- CStatementChoiceDlg ----

CStatementChoiceDlg::CStatementChoiceDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Zestawienie..."));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Nie wybrano żadnego zestawienia!"), this));
    m_create = new QRadioButton(QStringLiteral("&Stwórz nowe"), this);
    m_choose = new QRadioButton(QStringLiteral("&Wybierz istniejące"), this);
    layout->addWidget(m_create);
    layout->addWidget(m_choose);
    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole);
    // Neither radio button starts ticked, so OK stays disabled until one of them is, and an
    // accepted dialog has m_choice at 0 or 1.
    m_ok->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Ticking one button unticks the other, so both handlers run. Only the one that was switched
    // on writes m_choice, which makes the order of the two signals unimportant.
    connect(m_create, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            m_choice = 1;
        m_ok->setEnabled(m_choice >= 0);
    });
    connect(m_choose, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            m_choice = 0;
        m_ok->setEnabled(m_choice >= 0);
    });
    layout->addWidget(buttons);
    DialogFont(this);
}

CStatementChoiceDlg::~CStatementChoiceDlg() = default;

// ---- CStatementListDlg ----

CStatementListDlg::CStatementListDlg(QWidget* parent, CSelectedStatement* holder)
    : QDialog(parent), m_holder(holder ? holder : &LibraryStatement())
{
    setWindowTitle(QStringLiteral("Zestawienia"));
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Wybierz"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Anuluj"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double click goes through the same override as the button, so it also sets the record and
    // the selection.
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    layout->addWidget(buttons);
    DialogFont(this);
    // Comes last because Fill adds its items to m_list and reads through m_holder.
    Fill();
}

CStatementListDlg::~CStatementListDlg() = default;

void CStatementListDlg::Fill()
{
    // The mask clears the lowest bit, so ZST_WWW 0 and 1 pass while 2 and 4 stay non-zero and drop
    // out; a null drops out too. If the read fails the list stays empty, and accept then has
    // nothing to choose.
    QList<QStringList> rows;
    // Special statements of the bank (ZST_WWW 2, 4) cannot be chosen.
    if (!Sql::Rows(m_holder->GetConnection(),
                   QStringLiteral("SELECT ZST_ID, ZST_NAZWA, COALESCE(ZST_UWAGI, ''), ZST_WWW FROM ZESTAW "
                                  "WHERE (ZST_WWW & ~1) = 0 ORDER BY ZST_NAZWA"),
                   rows))
        return;
    for (const QStringList& r : rows) {
        // Giving the list as parent adds the item to it and makes the list its owner. The three
        // data roles carry the id, the notes and the WWW value, and accept must read them under
        // the same numbers.
        auto* item = new QListWidgetItem(r.value(1), m_list);
        item->setData(Qt::UserRole, r.value(0).toInt());
        item->setData(Qt::UserRole + 1, r.value(2));
        item->setData(Qt::UserRole + 2, r.value(3).toInt());
    }
    // Makes the first statement current, so OK works without a click.
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
}

void CStatementListDlg::accept()
{
    // With no current item the dialog stays open, and Cancel is the way out.
    QListWidgetItem* item = m_list->currentItem();
    if (!item)
        return;
    m_chosenId = item->data(Qt::UserRole).toInt();
    // SelectRecord takes no argument, so the record has to be set before it. The values are those
    // read when the dialog was built, not a fresh read.
    m_holder->SetRecord(m_chosenId, item->text(), item->data(Qt::UserRole + 1).toString(), item->data(Qt::UserRole + 2).toInt());
    m_holder->SelectRecord();
    QDialog::accept();
}

// ---- CStatementPrintOptionsDlg ----

CStatementPrintOptionsDlg::CStatementPrintOptionsDlg(QWidget* parent) : QDialog(parent)
{
    // Both boxes start unticked, so the printout adds nothing unless the user asks for it.
    setWindowTitle(QStringLiteral("Opcje druku zestawienia"));
    auto* layout = new QVBoxLayout(this);
    m_annotations = new QCheckBox(QStringLiteral("Adnotacje"), this);
    m_copies = new QCheckBox(QStringLiteral("Numery inwentarzowe i sygnatury"), this);
    layout->addWidget(m_annotations);
    layout->addWidget(m_copies);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Anuluj"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    DialogFont(this);
}

CStatementPrintOptionsDlg::~CStatementPrintOptionsDlg() = default;

bool CStatementPrintOptionsDlg::Annotations() const
{
    // Reads the widget itself, so the answer is still available after the dialog closes, as long
    // as the object lives.
    return m_annotations->isChecked();
}

bool CStatementPrintOptionsDlg::Copies() const
{
    return m_copies->isChecked();
}
