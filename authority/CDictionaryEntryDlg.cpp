/*
 * Takes one dictionary text from the user and stores it, closing only when the store reports it
 * saved or unchanged. The table and column names set by the caller are first turned into a
 * dictionary kind, which selects the DictionaryStore that does the writing. The first show, or an
 * accept without one, fills the edit box and remembers the opening text. That text goes along with
 * each save so that a change made elsewhere in the meantime can be noticed.
 */
#include "CDictionaryEntryDlg.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/ChangedColumns.h"
#include "DialogButtons.h"
#include "ui/CVEYEdit.h"
#include "DictionaryStore.h"
#include "db/VeyMessageBox.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>
#include <QPushButton>

CDictionaryEntryDlg::CDictionaryEntryDlg(QWidget* parent, CSQLConnection* connection)
    : QDialog(parent)
    , m_connection(connection ? connection : &VeyApp().m_mainConnection)
{
    auto* layout = new QVBoxLayout(this);
    m_edit = new CVEYEdit(this);
    m_edit->setObjectName(QStringLiteral("1816"));
    m_edit->SetType(0, true);
    layout->addWidget(m_edit);
    layout->addWidget(DialogButtons::OkCancel(this, QStringLiteral("&Anuluj"), &m_ok));
    resize(360, 100);
}

CDictionaryEntryDlg::~CDictionaryEntryDlg() = default;

// Compares the caller's names with the configuration of each of the three free-text kinds,
// ignoring letter case. The id column counts only in modify mode, because adding needs no id. A
// result of 0 is handed on to DictionaryStore by accept() as it is.
int CDictionaryEntryDlg::Kind() const
{
    for (int kind = DICT_PUBLISHERS; kind <= DICT_RESPONSIBILITY; ++kind) {
        const DictionaryConfig c = DictionaryConfigFor(kind);
        if (c.table.compare(m_strTable, Qt::CaseInsensitive) == 0 &&
            c.textColumn.compare(m_strTextColumn, Qt::CaseInsensitive) == 0 &&
            c.prefixColumn.compare(m_strDodatColumn, Qt::CaseInsensitive) == 0 &&
            (m_bAddMode || c.idColumn.compare(m_strIdColumn, Qt::CaseInsensitive) == 0))
            return kind;
    }
    return 0;
}

void CDictionaryEntryDlg::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDictionaryEntryDlg::OnInitDialog()
{
    m_initialised = true;
    m_edit->setMaxLength(100);
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    if (m_bAddMode) {
        setWindowTitle(QStringLiteral("Dodaj"));
        m_ok->setText(QStringLiteral("&Dodaj"));
    } else {
        setWindowTitle(QStringLiteral("Modyfikuj"));
        m_ok->setText(QStringLiteral("&Modyfikuj"));
        m_openingText = m_strText;
    }
    m_edit->setText(m_strText);
    m_edit->setFocus();
}

void CDictionaryEntryDlg::accept()
{
    // accept() can be called on a dialog that was not shown; without this the edit box would still
    // be empty and m_strText would be overwritten with nothing.
    if (!m_initialised)
        OnInitDialog();
    m_strText = m_edit->text();
    DictionaryStore store(Kind(), m_connection);
    const int id = m_bAddMode ? 0 : m_strId.toInt();
    using R = DictionaryStore::SaveResult;
    R result = R::Failed;
    // toInt() gives 0 for text that is not a number, and 0 is also the id used for adding.
    // Stopping here keeps a modify with a bad id from being saved as a new entry.
    if (!m_bAddMode && id <= 0)
        result = m_strText.isEmpty() ? R::Empty : R::Failed;
    else
        result = store.SaveEntry(m_strText, id, m_openingText);
    // An entry another workstation changed meanwhile is written over only after a question, over its text
    // as stored then.
    while (result == R::ChangedElsewhere) {
        if (!ChangedColumns::AskToOverwrite(DictionaryStore::MessageFor(result, true))) {
            m_edit->setFocus();
            return;
        }
        QString stored;
        // An empty LastError() tells a missing entry from a failed read, so the user gets the
        // matching message.
        if (!store.StoredText(id, stored)) {
            result = store.LastError().isEmpty() ? R::Gone : R::Failed;
            break;
        }
        // The text just read becomes the expected one. If the entry changes yet again before the
        // save, the loop asks once more instead of overwriting unseen text.
        m_openingText = stored;
        result = store.SaveEntry(m_strText, id, m_openingText);
    }
    if (result == R::Saved || result == R::Unchanged) {
        QDialog::accept();
        return;
    }
    // Nothing was written: say why and let the user change the text or cancel.
    VeyMessageBox(DictionaryStore::MessageFor(result, !m_bAddMode), Vey::MB_OK);
    m_edit->setFocus();
}
