/*
 * Edits the basic form of a formal heading together with its other forms and saves them as one
 * group through HeadingGroups. For an existing heading, OnInitDialog reads the group and keeps a
 * copy of what it found; accept() then passes both the copy and the edited state to the save. A
 * failed read sets m_readFailed, which stops both exec() and accept(), so a half-read group cannot
 * be written back. A new heading starts empty and may need the user's consent to join a group
 * before it is saved.
 */
#include "CFormalHeadingDlg.h"

#include "db/SqlStatement.h"

#include "db/AppContext.h"
#include "AuthoritySql.h"
#include "CHeadingList.h"
#include "db/CProgramSettings.h"
#include "ui/CVEYEdit.h"
#include "HeadingGroups.h"
#include "db/VeyMessageBox.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

CFormalHeadingDlg::CFormalHeadingDlg(QWidget* parent, CSQLConnection* connection)
    : QDialog(parent)
    , m_connection(connection ? connection : &VeyApp().m_mainConnection)
{
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Forma podstawowa:"), this), 0, 0, 1, 4);
    m_edit = new CVEYEdit(this);
    m_edit->SetType(0, true);
    layout->addWidget(m_edit, 1, 0, 1, 4);
    layout->addWidget(new QLabel(QStringLiteral("Inne formy:"), this), 2, 0, 1, 4);
    m_list = new CHeadingList(this, m_connection);
    layout->addWidget(m_list, 3, 0, 1, 4);
    // Builds one of the four list buttons in grid row 4. Auto-default is switched off because
    // QDialog would otherwise let a focused button take Enter away from OK.
    auto button = [this, layout](const QString& text, int id, int column) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::number(id));
        b->setAutoDefault(false);
        layout->addWidget(b, 4, column);
        return b;
    };
    connect(button(QStringLiteral("Nowe"), 1313, 0), &QPushButton::clicked, m_list, &CHeadingList::AddNew);
    connect(button(QStringLiteral("Edytuj"), 1312, 1), &QPushButton::clicked, m_list, &CHeadingList::Modify);
    // Removal goes through this dialog and not straight to the list like the other three commands,
    // because the use of the heading has to be checked first.
    connect(button(QStringLiteral("Usuń"), 1065, 2), &QPushButton::clicked, this, &CFormalHeadingDlg::OnRemove);
    connect(button(QStringLiteral("Przejmij"), 1314, 3), &QPushButton::clicked, m_list, &CHeadingList::TakeOver);
    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("1"));
    m_ok->setDefault(true);
    buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CFormalHeadingDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons, 5, 0, 1, 4);
    resize(460, 360);
}

CFormalHeadingDlg::~CFormalHeadingDlg() = default;

// Loads the group before the window appears, so that a read failure ends in Rejected after its
// message and no empty dialog is shown. The later showEvent finds m_initialised set and does not
// load again.
int CFormalHeadingDlg::exec()
{
    if (!m_initialised)
        OnInitDialog();
    if (m_readFailed)
        return QDialog::Rejected;
    return QDialog::exec();
}

void CFormalHeadingDlg::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CFormalHeadingDlg::OnInitDialog()
{
    m_initialised = true;
    m_readFailed = false;
    m_edit->setMaxLength(100);
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    // A new heading has no group to read; the loaded fields keep their defaults.
    if (m_bNew) {
        setWindowTitle(QStringLiteral("Tworzenie nowego hasła"));
        m_ok->setText(QStringLiteral("Utwórz"));
        return;
    }
    setWindowTitle(QStringLiteral("Modyfikacja hasła"));
    m_ok->setText(QStringLiteral("Modyfikuj"));
    m_list->SetOwnGroup(m_nGroupId);
    QList<QPair<int, QString>> rows;
    // The basic form is the row whose HOS_ID equals its group number. Three values are packed into
    // one text because IntTexts returns one number and one text per row: a catalogued letter, the
    // document type flags, a bar, then the heading.
    if (!AuthoritySql::IntTexts(m_connection,
                                QStringLiteral("SELECT HOS_ID, COALESCE(HOS_KATAL, 'F') || COALESCE(HOS_TYP_DOK, '100000000') || '|' || "
                                               "HOS_DODAT || HOS_TEKST FROM HASLA_OS WHERE HOS_NUM_GR = %1 AND HOS_NUM_GR = HOS_ID")
                                    .arg(m_nGroupId),
                                rows)) {
        // The group's forms are written back whole on OK: a group not read is not offered for it.
        m_readFailed = true;
        VeyMessageBox(QStringLiteral("Błąd odczytu"), Vey::MB_OK);
        return;
    }
    if (rows.isEmpty()) {
        VeyMessageBox(QStringLiteral("Brak formy podstawowej hasła"), Vey::MB_OK);
    } else {
        const QString v = rows.first().second;
        // Unpacks the text. 'T100000000|Prawo' gives catalogued true, flags '100000000' and the
        // heading 'Prawo'. The last section runs to the end of the text, so a bar inside the
        // heading itself is kept.
        m_loadedCatalogued = v.startsWith(QLatin1Char('T'));
        m_loadedFlags = v.section(QLatin1Char('|'), 0, 0).mid(1);
        m_strLoadedBasicForm = v.section(QLatin1Char('|'), 1);
        m_edit->setText(m_strLoadedBasicForm);
    }
    // The remaining rows of the group are the other forms, read in id order.
    if (!AuthoritySql::IntTexts(m_connection,
                                QStringLiteral("SELECT HOS_ID, HOS_DODAT || HOS_TEKST FROM HASLA_OS WHERE HOS_NUM_GR = %1 AND HOS_NUM_GR <> HOS_ID "
                                               "ORDER BY HOS_ID")
                                    .arg(m_nGroupId),
                                rows)) {
        // The group's forms are written back whole on OK: a group not read is not offered for it.
        m_readFailed = true;
        VeyMessageBox(QStringLiteral("Błąd odczytu"), Vey::MB_OK);
        return;
    }
    // Each form goes both to the visible list, which the user edits, and to m_loadedForms, which
    // must stay as read: SaveModifiedFormal receives the two side by side.
    for (const auto& r : rows) {
        m_list->AppendLoaded(r.second, r.first);
        m_loadedForms.append({r.second, r.first});
    }
}

// Removes the selected form from the list after a question. A form with a positive id is already
// stored, so it is refused while a description in WYST_HOS uses it. One row is enough to know
// that, hence LIMIT 1. If the lookup fails, the form stays, since its use is unknown.
void CFormalHeadingDlg::OnRemove()
{
    const int row = m_list->GetSelectedItem();
    if (row < 0)
        return;
    const int id = int(m_list->GetItemData(row));
    if (id > 0) {
        QList<int> used;
        QString error;
        if (!AuthoritySql::Ints(m_connection, QStringLiteral("SELECT WST_HOS_ID FROM WYST_HOS WHERE WST_HOS_ID = %1 LIMIT 1").arg(id),
                                used, &error)) {
            Sql::TellReadFailure(QStringLiteral("opisów, w których użyto hasła"), error);
            return;
        }
        if (!used.isEmpty()) {
            VeyMessageBox(QStringLiteral("Nie można usunąć - hasło użyte w opisie"), Vey::MB_OK);
            return;
        }
    }
    if (VeyMessageBox(QStringLiteral("Czy usunąć hasło?"), Vey::MB_ICONQUESTION | Vey::MB_YESNO) == Vey::IDYES)
        m_list->RemoveSelected();
}

// Saves and closes only on success; on each failure or refusal the dialog stays open with the
// user's input intact.
void CFormalHeadingDlg::accept()
{
    if (!m_initialised)
        OnInitDialog();
    if (m_readFailed)
        return; // nothing was read, so nothing is written back
    const QString basic = m_edit->text().trimmed();
    if (basic.isEmpty()) {
        VeyMessageBox(QStringLiteral("Forma podstawowa hasła nie może być pusta"), Vey::MB_OK);
        m_edit->setFocus();
        return;
    }
    HeadingGroups g(m_connection);
    if (m_bNew) {
        // The first attempt passes false, meaning the user has not agreed to a join. Only when the
        // answer is AskJoin and the user says yes is the same save repeated with true.
        HeadingGroups::NewOutcome o = g.SaveNewFormal(basic, m_list->Rules(), false);
        if (o == HeadingGroups::NewOutcome::AskJoin) {
            if (VeyMessageBox(g.Message(), Vey::MB_YESNO) != Vey::IDYES)
                return;
            o = g.SaveNewFormal(basic, m_list->Rules(), true);
        }
        // Also covers the second attempt: any outcome but Saved is reported and leaves the dialog
        // open.
        if (o != HeadingGroups::NewOutcome::Saved) {
            VeyMessageBox(g.Message(), Vey::MB_OK | g.MessageFlags());
            return;
        }
    } else if (!g.SaveModifiedFormal(m_nGroupId, m_strLoadedBasicForm, basic, m_loadedForms, m_list->Rules(), m_loadedFlags,
                                     m_loadedCatalogued)) {
        VeyMessageBox(g.Message(), Vey::MB_OK | g.MessageFlags());
        return;
    }
    // Set only after a successful save and already trimmed; callers use it to find the heading in
    // their grid.
    m_strBasicForm = basic;
    QDialog::accept();
}
