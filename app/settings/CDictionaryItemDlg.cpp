/*
 * Lets the user type the text of one row in one of three dictionary tables. The caller sets the
 * public fields first; the first show, or a Save without one, copies them into the widgets once
 * and remembers the text as it was read. OK runs Save, which inserts a row or updates the text
 * column, and the dialog closes only when that succeeded. From then on m_strText holds the typed
 * text.
 */
#include "CDictionaryItemDlg.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/ChangedColumns.h"
#include "db/SqlStatement.h"
#include "ui/CVEYEdit.h"
#include "db/VEYTable.h"
#include "db/VeyMessageBox.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

struct KindDef {
    const char* table;
    const char* id;
    const char* text;
    const char* label;
    int limit;
    const char* captionNew;
    const char* captionEdit;
};

// m_nKind is the index here, so the order is fixed. The upper bound in Kind has to grow with a new
// entry.
const KindDef kKinds[] = {
    {"SPOS_NAB", "SPN_ID", "SPN_TEKST", "Spos. nab.:", 20, "Nowy sposób nabycia", "Modyfikacja sposobu nabycia"},
    {"RODZ_KS", "RKS_ID", "RKS_TEKST", "Rodz. ks.:", 50, "Nowy rodzaj książki", "Modyfikacja rodzaju książki"},
    {"RODZ_UB", "RUB_ID", "RUB_TEKST", "Rodz. ub.:", 20, "Nowy rodzaj ubytku", "Modyfikacja rodzaju ubytku"},
};

const KindDef& Kind(int kind)
{
    // A kind out of range is moved to the nearest entry: -1 gives SPOS_NAB and 7 gives RODZ_UB.
    return kKinds[qBound(0, kind, 2)];
}

} // namespace

CDictionaryItemDlg::CDictionaryItemDlg(CSQLConnection* connection, QWidget* parent)
    : QDialog(parent)
    , m_connection(connection)
{
    auto* layout = new QGridLayout(this);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("1388"));
    m_edit = new CVEYEdit(this);
    m_edit->setObjectName(QStringLiteral("1008"));
    m_edit->SetType(0, true);
    layout->addWidget(m_label, 0, 0);
    layout->addWidget(m_edit, 0, 1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    CVEYEdit::MarkAsCancel(buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole));
    // The signal is connected to the base class method, but accept is virtual, so the override
    // with its Save runs.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons, 1, 0, 1, 2);
}

CDictionaryItemDlg::~CDictionaryItemDlg() = default;

// The fields are read on the first show only; a later show would otherwise overwrite what has been
// typed.
void CDictionaryItemDlg::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDictionaryItemDlg::OnInitDialog()
{
    m_initialised = true;
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    const KindDef& k = Kind(m_nKind);
    m_label->setText(QString::fromUtf8(k.label));
    m_edit->setMaxLength(k.limit);
    m_edit->setText(m_strText);
    // Stays as it is through failed saves, so a second try still compares with the text the list
    // showed.
    m_readText = m_strText;
    setWindowTitle(QString::fromUtf8(m_nMode == 1 ? k.captionNew : k.captionEdit));
}

bool CDictionaryItemDlg::Save()
{
    if (!m_initialised)
        OnInitDialog();
    // Taken before the write, so m_strText has the typed text even when Save returns false.
    m_strText = m_edit->text();
    const KindDef& k = Kind(m_nKind);
    bool ok = false;
    QString error;
    if (m_nMode == 1) {
        VEYTable t;
        t.SetConnection(m_connection);
        t.SetSource(QLatin1String(k.table));
        t.SetAutoKey(true);
        if (t.Open()) {
            t.SetFieldNull(1); // the insert trigger numbers the entry
            t.SetFieldString(2, m_strText);
            ok = t.Insert();
        }
        // Fetched before Close and also when Open failed, so the message below can give the reason
        // in both cases.
        error = t.GetErrorText();
        t.Close();
    } else {
        // The text only when it changed since the dialog opened, and only over the text the list showed.
        ChangedColumns set;
        // With "dar" read and "dar" typed the column is marked as unchanged; "Dar" differs, since
        // the comparison heeds case. The new value is passed as a quoted SQL literal.
        set.Set(QLatin1String(k.text), m_strText != m_readText, Sql::QuoteLiteral(m_strText));
        StoredColumns shown;
        shown.TakeShown(QLatin1String(k.text), m_readText);
        const ChangedColumns::Saved written =
            set.WriteAsking(m_connection, QLatin1String(k.table), QLatin1String(k.id), m_nId, shown,
                            [](const QStringList&) { return ChangedColumns::Question(QStringLiteral("Ten wpis"), {QStringLiteral("tekst")}); },
                            &error);
        // Returns without the error box below, as a declined write is not a database error; the
        // dialog stays open.
        if (written == ChangedColumns::Saved::Declined)
            return false;
        ok = written == ChangedColumns::Saved::Written;
        // An entry deleted meanwhile is no failed write: that alone is said.
        if (written == ChangedColumns::Saved::Gone) {
            VeyMessageBox(QStringLiteral("Ten wpis został w międzyczasie usunięty na innym stanowisku."), Vey::MB_OK | Vey::MB_ICONERROR);
            return false;
        }
    }
    if (!ok)
        VeyMessageBox(QStringLiteral("Błąd zapisu do bazy danych.") +
                          (error.isEmpty() ? QString() : QStringLiteral("\n\n") + error),
                      Vey::MB_OK | Vey::MB_ICONERROR);
    return ok;
}

void CDictionaryItemDlg::accept()
{
    if (Save())
        QDialog::accept();
}
