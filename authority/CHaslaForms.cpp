/*
 * Presents the formal or the subject headings in a grid and runs the commands on them: add,
 * modify, delete, replace and, for subject headings, see-also links. One class serves both
 * dictionaries; m_formal decides the table, the columns and the dialogs. The commands read ids
 * from the current row by column number, so they depend on the select lists in SetUpGrid. Deleting
 * and replacing first ask HeadingDestructiveAllowed, which draws on rights shared by the whole
 * program. After a change the grid is moved to the heading concerned and the buttons are
 * refreshed.
 */
#include "CHaslaForms.h"

#include "db/AppContext.h"
#include "AuthoritySql.h"
#include "CFormalHeadingDlg.h"
#include "CHeadingReplaceDlg.h"
#include "db/CProgramSettings.h"
#include "CSeeAlsoDlg.h"
#include "CSubjectHeadingDlg.h"
#include "ui/CVEYGrid.h"
#include "ui/CommandButton.h"
#include "db/Convert.h"
#include "db/SqlStatement.h"
#include "DictionaryGrid.h"
#include "HeadingGroups.h"
#include "db/VeyMessageBox.h"
#include "ui/VeyResources.h"

#include <QKeyEvent>
#include <QPushButton>

namespace {

// The rights are process-wide and apply to every headings window. With these defaults, a
// single-user program, destructive commands are allowed.
bool g_multiUser = false;
bool g_administrator = false;
std::function<bool()> g_rights;

QString Title(bool formal)
{
    return formal ? QStringLiteral("Słownik haseł formalnych") : QStringLiteral("Słownik haseł przedmiotowych");
}

} // namespace

// Sets fixed rights and drops any provider, which would otherwise keep precedence over them. When
// both are used, the provider must therefore be set after this call.
void SetHeadingUserRights(bool multiUser, bool administrator)
{
    g_multiUser = multiUser;
    g_administrator = administrator;
    g_rights = nullptr;
}

void SetHeadingRightsProvider(std::function<bool()> destructiveAllowed)
{
    g_rights = std::move(destructiveAllowed);
}

// A provider, when set, decides alone and is asked anew each time, so its answer may change while
// a window is open. Otherwise only a multi-user program with a non-administrator is refused: true
// and false give false, while false and false give true.
bool HeadingDestructiveAllowed()
{
    return g_rights ? g_rights() : (!g_multiUser || g_administrator);
}

CHeadingsForm::CHeadingsForm(bool formal, QWidget* parent, CSQLConnection* connection)
    : QWidget(parent)
    , m_formal(formal)
    , m_connection(connection ? connection : &VeyApp().m_mainConnection)
{
    m_close = DictionaryGrid::Button(this, QStringLiteral("&Zamknij"), 1343);
    m_add = DictionaryGrid::Button(this, QStringLiteral("&Dodaj"), 1344);
    m_modify = DictionaryGrid::Button(this, QStringLiteral("&Modyfikuj"), 1302);
    m_delete = DictionaryGrid::Button(this, QStringLiteral("Usuń"), 1065);
    m_replace = DictionaryGrid::Button(this, QStringLiteral("Z&amień"), formal ? 1806 : 1066);
    // Only subject headings have see-also links. For formal headings m_seeAlso stays null, and
    // code that uses it must test for that.
    if (!formal) {
        m_seeAlso = DictionaryGrid::Button(this, QStringLiteral("Odsyłacz&e"), 1018);
        m_seeAlso->setIcon(VeyResources::Icon(239));
        connect(m_seeAlso, &QPushButton::clicked, this, &CHeadingsForm::OnSeeAlso);
    }
    m_grid = DictionaryGrid::CreateGrid(this, m_connection, this);
    setWindowTitle(Title(formal));
    resize(640, 440);
    connect(m_close, &QPushButton::clicked, this, &CHeadingsForm::OnClose);
    connect(m_add, &QPushButton::clicked, this, &CHeadingsForm::OnAdd);
    connect(m_modify, &QPushButton::clicked, this, &CHeadingsForm::OnModify);
    connect(m_delete, &QPushButton::clicked, this, &CHeadingsForm::OnDelete);
    connect(m_replace, &QPushButton::clicked, this, &CHeadingsForm::OnReplace);
    connect(m_grid, &CVEYGrid::DblClk, this, [this](int, CVEYGrid*) { OnModify(); });
    connect(m_grid, &CVEYGrid::SelChange, this, [this](int, CVEYGrid*) { UpdateSeeAlso(); });
}

CHeadingsForm::~CHeadingsForm()
{
    if (m_grid && m_grid->IsOpen())
        m_grid->Close(true);
}

void CHeadingsForm::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitialUpdate();
    QWidget::showEvent(event);
}

// Defines the grid for the chosen dictionary and opens it. The order of the select list is a
// contract with the rest of the class: column 0 is the shown text and column 1 the heading id in
// both tables, while the group number is column 2 for formal headings and the owner id is column 5
// for subject headings. Moving a column means changing each GetCellInt and GetCellText call that
// reads it.
void CHeadingsForm::SetUpGrid()
{
    // An open grid is closed before its columns and table are replaced.
    if (m_grid->IsOpen())
        m_grid->Close(true);
    CVEYGridColumn* c = nullptr;
    if (m_formal) {
        m_grid->SetColumnCount(4, 1);
        m_grid->m_table = QStringLiteral("HASLA_OS");
        m_grid->m_selectList = QStringLiteral("HOS_DODAT || HOS_TEKST, HOS_ID, HOS_NUM_GR, HOS_TEKST, HOS_ICON");
        m_grid->SetColumn(0, QStringLiteral("Hasło"), 100, 1);
        c = &m_grid->m_columns[0];
        c->m_iconSourceColumn = 4;
        c->m_icons = {VeyResources::Icon(319), VeyResources::Icon(321), VeyResources::Icon(318), VeyResources::Icon(320)};
        // Ties the value in source column 4 to a position in m_icons: HOS_ICON 2 selects the third
        // icon, resource 318.
        c->m_iconMap = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
        // Sorting uses the bare HOS_TEKST, not the shown text, so a prefix from HOS_DODAT does not
        // affect a heading's place.
        m_grid->m_sortColumn = 3;
    } else {
        m_grid->SetColumnCount(7, 1);
        m_grid->m_table = QStringLiteral("SLOWA_KL");
        m_grid->m_selectList = QStringLiteral("SKL_DODAT || SKL_TEKST, SKL_ID, SKL_TEKST, SKL_DANE, SKL_ICON, SKL_WLASC, SKL_ODSYLACZ");
        m_grid->SetColumn(0, QStringLiteral("Hasło"), 100, 1);
        c = &m_grid->m_columns[0];
        c->m_iconSourceColumn = 4;
        c->m_icons = {VeyResources::Icon(324), VeyResources::Icon(325), VeyResources::Icon(322), VeyResources::Icon(323),
                      VeyResources::Icon(326)};
        c->m_iconMap = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
        // Column 2 is SKL_TEKST, the text without its SKL_DODAT prefix, as for formal headings.
        m_grid->m_sortColumn = 2;
    }
    // Both branches leave c on column 0, which shows the icon next to the text.
    c->m_iconColumn = true;
    c->m_iconWithText = true;
    m_grid->Open();
}

void CHeadingsForm::OnInitialUpdate()
{
    m_initialised = true;
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    SetUpGrid();
    setWindowTitle(Title(m_formal));
    DictionaryGrid::CentreFrame(this, 640, 440);
    const int rows = m_grid->GetRowCount();
    m_modify->setEnabled(rows > 0);
    m_delete->setEnabled(rows > 0);
    if (m_formal)
        m_replace->setEnabled(rows >= 2);
    UpdateSeeAlso();
}

// Replacing needs a second heading to put in place of the first, hence at least two rows. A grid
// that is not open counts as empty.
void CHeadingsForm::UpdateButtons()
{
    const int rows = m_grid->IsOpen() ? m_grid->GetRowCount() : 0;
    m_modify->setEnabled(rows > 0);
    m_delete->setEnabled(rows > 0);
    m_replace->setEnabled(rows >= 2);
    UpdateSeeAlso();
}

// Enables the see-also button only when SKL_ODSYLACZ, column 6, is not 0 in the current row. It
// depends on the row and not just on the row count, so it runs at every selection change. The
// early return also keeps column 6 from being read in the formal grid, which has no such column.
void CHeadingsForm::UpdateSeeAlso()
{
    if (!m_seeAlso)
        return;
    const bool rows = m_grid->IsOpen() && m_grid->GetRowCount() > 0;
    m_seeAlso->setEnabled(rows && m_grid->GetCellInt(6, m_grid->GetCurRow()) != 0);
}

void CHeadingsForm::Seek(const QString& text)
{
    DictionaryGrid::SeekEntry(m_grid, text);
    UpdateSeeAlso();
}

// Runs the creation dialog for the dictionary shown and, when a heading was saved, moves the grid
// to it by its trimmed text.
void CHeadingsForm::OnAdd()
{
    if (m_formal) {
        CFormalHeadingDlg dlg(this, m_connection);
        dlg.m_bNew = true;
        dlg.m_hOwnerGrid = m_grid;
        if (dlg.exec() == QDialog::Accepted)
            Seek(dlg.m_strBasicForm.trimmed());
    } else {
        CSubjectHeadingDlg dlg(this, m_connection);
        dlg.m_bNew = true;
        dlg.m_hOwnerGrid = m_grid;
        if (dlg.exec() == QDialog::Accepted)
            Seek(dlg.m_strHeading.trimmed());
    }
    m_grid->setFocus();
    UpdateButtons();
}

// Opens the whole heading, whichever of its forms is selected. A formal row passes its group
// number, a subject row its owner id, so choosing a rejected form opens the preferred heading it
// belongs to.
void CHeadingsForm::OnModify()
{
    if (m_grid->GetRowCount() <= 0)
        return;
    const int row = m_grid->GetCurRow();
    if (m_formal) {
        CFormalHeadingDlg dlg(this, m_connection);
        dlg.m_bNew = false;
        dlg.m_nGroupId = m_grid->GetCellInt(2, row);
        dlg.m_hOwnerGrid = m_grid;
        if (dlg.exec() == QDialog::Accepted) {
            const QString text = dlg.m_strBasicForm.trimmed();
            // The grid is moved only when the text changed by more than letter case. From 'Prawo'
            // to 'prawo' the row stays where it is; from 'Prawo' to 'Prawo cywilne' the grid seeks
            // the new text.
            if (text.compare(dlg.m_strLoadedBasicForm.trimmed(), Qt::CaseInsensitive) != 0)
                Seek(text);
        }
    } else {
        CSubjectHeadingDlg dlg(this, m_connection);
        dlg.m_bNew = false;
        dlg.m_nHeadingId = m_grid->GetCellInt(5, row);
        dlg.m_hOwnerGrid = m_grid;
        if (dlg.exec() == QDialog::Accepted) {
            const QString text = dlg.m_strHeading.trimmed();
            if (text.compare(dlg.m_strLoadedHeading.trimmed(), Qt::CaseInsensitive) != 0)
                Seek(text);
        }
        UpdateSeeAlso();
    }
    m_grid->setFocus();
}

// Deletes a formal heading after checking, in this order, the user's rights, whether CheckDelete
// allows it, and one or two questions. OnReplace calls it as well, so these checks belong here and
// not in OnDelete.
void CHeadingsForm::DeleteFormal(int groupId, int headingId)
{
    HeadingGroups g(m_connection);
    // HeadingDestructiveAllowed has already weighed the multi-user setting, so its answer is
    // passed as the administrator flag and the first argument is fixed at true.
    g.SetUserRights(true, HeadingDestructiveAllowed());
    if (!HeadingDestructiveAllowed()) {
        VeyMessageBox(QStringLiteral("Tę operację może wykonać tylko administrator programu."), Vey::MB_ICONERROR);
        return;
    }
    bool others = false;
    const HeadingGroups::DeleteCheck c = g.CheckDelete(groupId, headingId, &others);
    if (c != HeadingGroups::DeleteCheck::Allowed) {
        VeyMessageBox(HeadingGroups::Message(c), Vey::MB_ICONERROR);
        return;
    }
    if (VeyMessageBox(QStringLiteral("Czy na pewno usunąć hasło?"), Vey::MB_ICONQUESTION | Vey::MB_YESNO) != Vey::IDYES)
        return;
    // A second question comes only when CheckDelete reported other forms, because they are deleted
    // along with this one.
    if (others && VeyMessageBox(QStringLiteral("Hasło posiada inne formy, które zostaną również usunięte.\n\rCzy chcesz kontynuować?"),
                                Vey::MB_YESNO) != Vey::IDYES)
        return;
    // Row and text are taken before the delete; afterwards the current row may be another heading.
    // StandAfterDelete needs both to choose where the grid stands.
    const int row = m_grid->GetCurRow();
    const QString shown = m_grid->GetCellText(0, row);
    if (!g.DeleteFormalGroup(groupId, headingId))
        VeyMessageBox(g.Message(), Vey::MB_OK | g.MessageFlags());
    DictionaryGrid::StandAfterDelete(m_grid, shown, row);
    m_grid->setFocus();
}

// Chooses the question to ask before a subject heading is deleted. A rejected form, whose id
// differs from its preferred id, gets the plain one. A preferred form is looked up for rejected
// forms, which would go with it, and the question then says so. An empty result means the lookup
// failed and was reported; callers must then not delete.
QString CHeadingsForm::SubjectDeleteQuestion(int id, int preferredId) const
{
    if (id != preferredId)
        return QStringLiteral("Czy na pewno usunąć hasło?");
    QList<int> rejected;
    QString error;
    // Without knowing whether rejected forms go too, no question is asked (and nothing deleted).
    if (!AuthoritySql::Ints(m_connection,
                            QStringLiteral("SELECT SKL_ID FROM SLOWA_KL WHERE SKL_WLASC = %1 AND SKL_ID <> SKL_WLASC LIMIT 1").arg(id),
                            rejected, &error)) {
        Sql::TellReadFailure(QStringLiteral("form odrzuconych hasła"), error);
        return QString();
    }
    return rejected.isEmpty() ? QStringLiteral("Czy usunąć to hasło?")
                              : QStringLiteral("To hasło jest formą podstawową i posiada jeszcze formy\n odrzucone, które "
                                               "zostaną również usunięte. Czy kontynuować?");
}

// Performs the delete without asking anything; the callers have done the checks and questions. The
// shown text and row must be read before the call, as the grid is repositioned from them.
void CHeadingsForm::DeleteSubject(int id, const QString& shown, int row)
{
    HeadingGroups g(m_connection);
    g.SetUserRights(true, HeadingDestructiveAllowed());
    if (!g.DeleteSubject(id))
        VeyMessageBox(g.Message(), Vey::MB_OK | g.MessageFlags());
    DictionaryGrid::StandAfterDelete(m_grid, shown, row);
}

// Formal headings go to DeleteFormal, which does its own checks. For subject headings the checks
// are made here and depend on whether the row is a preferred form, where owner and id are equal,
// or a rejected one.
void CHeadingsForm::OnDelete()
{
    if (m_grid->GetRowCount() <= 0)
        return;
    const int row = m_grid->GetCurRow();
    if (m_formal) {
        DeleteFormal(m_grid->GetCellInt(2, row), m_grid->GetCellInt(1, row));
        UpdateButtons();
        return;
    }
    if (!HeadingDestructiveAllowed()) {
        VeyMessageBox(QStringLiteral("Tę operację może wykonać tylko administrator programu."), Vey::MB_ICONERROR);
        return;
    }
    const int id = m_grid->GetCellInt(1, row);
    const int owner = m_grid->GetCellInt(5, row);
    const QString shown = m_grid->GetCellText(0, row);
    if (owner == id) {
        QList<int> ids;
        QString error;
        // Use in a description blocks the delete of a preferred form. It is tested before the
        // question, so the user is not asked about something that would be refused.
        if (!AuthoritySql::Ints(m_connection, QStringLiteral("SELECT WST_OPIS_ID FROM WYST_SKL WHERE WST_SKL_ID = %1 LIMIT 1").arg(id),
                                ids, &error)) {
            Sql::TellReadFailure(QStringLiteral("opisów, w których użyto hasła"), error);
            return;
        }
        if (!ids.isEmpty()) {
            VeyMessageBox(QStringLiteral("Hasła nie można usunąć gdyż zostało użyte w opisie."), Vey::MB_ICONERROR);
            return;
        }
        const QString question = SubjectDeleteQuestion(id, owner);
        if (question.isEmpty() || VeyMessageBox(question, Vey::MB_ICONQUESTION | Vey::MB_YESNO) != Vey::IDYES)
            return;
    } else {
        QList<QPair<int, QString>> rows;
        QString error;
        // For a rejected form the preferred heading is read so that the question can name it. A
        // failed read ends the command, while a missing row only leaves the name empty.
        if (!AuthoritySql::IntTexts(
                m_connection,
                QStringLiteral("SELECT SKL_ID, SKL_DODAT || SKL_TEKST FROM SLOWA_KL WHERE SKL_ID = %1 AND SKL_ID = SKL_WLASC").arg(owner),
                rows, &error)) {
            Sql::TellReadFailure(QStringLiteral("formy podstawowej hasła"), error);
            return;
        }
        const QString preferred = rows.isEmpty() ? QString() : rows.first().second;
        if (VeyMessageBox(QStringLiteral("To jest forma odrzucona hasła '") + preferred + QStringLiteral("'.\n\rCzy ją usunąć?"),
                          Vey::MB_ICONQUESTION | Vey::MB_YESNO) != Vey::IDYES)
            return;
    }
    DeleteSubject(id, shown, row);
    UpdateButtons();
}

// Replaces the current heading in the descriptions that use it, then offers to delete the old one
// when that was requested. A heading used nowhere has nothing to replace and is refused with a
// message.
void CHeadingsForm::OnReplace()
{
    // Cleared at the start so that a value left from an earlier replacement cannot start the
    // delete step below when the dialog is not run.
    g_bHeadingReplaced = false;
    if (!HeadingDestructiveAllowed()) {
        VeyMessageBox(QStringLiteral("Tę operację może wykonać tylko administrator programu."), Vey::MB_ICONERROR);
        return;
    }
    const bool rows = m_grid->GetRowCount() > 0;
    const int row = rows ? m_grid->GetCurRow() : 0;
    const int id = rows ? m_grid->GetCellInt(1, row) : 0;
    QList<int> used;
    const QString sql = m_formal ? QStringLiteral("SELECT WST_HOS_ID FROM WYST_HOS WHERE WST_HOS_ID = %1 LIMIT 1")
                                 : QStringLiteral("SELECT WST_SKL_ID FROM WYST_SKL WHERE WST_SKL_ID = %1 LIMIT 1");
    QString error;
    if (!AuthoritySql::Ints(m_connection, sql.arg(id), used, &error)) {
        Sql::TellReadFailure(QStringLiteral("opisów, w których użyto hasła"), error);
    } else if (used.isEmpty()) {
        VeyMessageBox(QStringLiteral("Hasło nie jest użyte w żadnym opisie"), Vey::MB_ICONERROR);
    } else {
        CHeadingReplaceDlg dlg(this, m_connection);
        dlg.m_bFormal = m_formal;
        dlg.m_nOldHeadingId = id;
        dlg.m_hOwnerGrid = m_grid;
        dlg.m_bMultiUser = true;
        dlg.m_bAdministrator = HeadingDestructiveAllowed();
        if (dlg.exec() == QDialog::Accepted) {
            // Puts the grid back on the old heading. The delete step below works on the current
            // row and relies on this.
            Seek(dlg.m_strOldHeading);
            m_grid->setFocus();
        }
    }
    // Both flags must be set: the deletion was asked for and a replacement took place. The row is
    // read again, since the grid may have moved since the start.
    if (g_bDeleteOldHeading && g_bHeadingReplaced && m_grid->GetRowCount() > 0) {
        const int r = m_grid->GetCurRow();
        if (m_formal) {
            DeleteFormal(m_grid->GetCellInt(2, r), m_grid->GetCellInt(1, r));
        } else {
            const int hid = m_grid->GetCellInt(1, r);
            QList<int> stillUsed;
            QString usedError;
            // The use is queried afresh, because the earlier result dates from before the
            // replacement. A heading that is still used is kept.
            if (!AuthoritySql::Ints(m_connection, QStringLiteral("SELECT WST_SKL_ID FROM WYST_SKL WHERE WST_SKL_ID = %1 LIMIT 1").arg(hid),
                                    stillUsed, &usedError)) {
                Sql::TellReadFailure(QStringLiteral("opisów, w których użyto hasła"), usedError);
            } else if (!stillUsed.isEmpty()) {
                VeyMessageBox(QStringLiteral("Hasła nie można usunąć gdyż jest użyte w opisie"), Vey::MB_ICONERROR);
            } else {
                const QString question = SubjectDeleteQuestion(hid, m_grid->GetCellInt(5, r));
                // An empty question means the lookup of rejected forms failed, so nothing is
                // deleted.
                if (!question.isEmpty() && VeyMessageBox(question, Vey::MB_ICONQUESTION | Vey::MB_YESNO) == Vey::IDYES)
                    DeleteSubject(hid, m_grid->GetCellText(0, r), r);
            }
            m_grid->setFocus();
        }
    }
    g_bHeadingReplaced = false;
    UpdateButtons();
}

// Lets the user pick one of the linked headings and moves the grid to it. The dialog gets the link
// data from SKL_DANE, column 3, and the text of the current heading.
void CHeadingsForm::OnSeeAlso()
{
    if (m_formal || m_grid->GetRowCount() <= 0)
        return;
    const int row = m_grid->GetCurRow();
    const QString from = m_grid->GetCellText(0, row);
    CSeeAlsoDlg dlg(this);
    dlg.SetHeading(m_grid->GetCellText(3, row), from);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const QString chosen = dlg.GetChosenHeading();
    Seek(chosen);
    // A seek may end on a different heading when the text is not there, so the row reached is
    // compared with the chosen text, letter case included. On a mismatch the grid returns to the
    // heading the user came from before the warning is shown.
    if (m_grid->GetRowCount() <= 0 || m_grid->GetCellText(0, m_grid->GetCurRow()) != chosen) {
        Seek(from);
        VeyMessageBox(QStringLiteral("Nie ma takiego hasła w bazie!"), Vey::MB_ICONWARNING);
    }
}

void CHeadingsForm::OnClose()
{
    DictionaryGrid::CloseWindow(this);
}

// True means the key is used up. Delete is reported as handled without doing anything, which keeps
// it from reaching the grid or the base class. Enter needs no row test here because OnModify makes
// its own.
bool CHeadingsForm::HandleKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: OnModify(); return true;
    case Qt::Key_Insert: OnAdd(); return true;
    case Qt::Key_Delete: return true; // never deletes here
    case Qt::Key_Escape: OnClose(); return true;
    default: return false;
    }
}

void CHeadingsForm::keyPressEvent(QKeyEvent* event)
{
    if (!HandleKey(event->key()))
        QWidget::keyPressEvent(event);
}

bool CHeadingsForm::eventFilter(QObject* watched, QEvent* event)
{
    // Keys pressed in a watched widget get the same treatment as keys sent to the form; an event
    // that gives key 0 passes through.
    if (const int key = DictionaryGrid::PressedKey(event); key != 0 && HandleKey(key))
        return true;
    return QWidget::eventFilter(watched, event);
}

void CHeadingsForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    int top = 0;
    // LayOut places the common buttons and hands back a vertical position in top. The see-also
    // button, which is not in the list, is then put at the left edge at that height, after being
    // fitted to its content.
    DictionaryGrid::LayOut(width(), height(), m_grid, m_close, {m_add, m_modify, m_delete, m_replace}, &top);
    if (m_seeAlso) {
        FitCommandButton(m_seeAlso);
        m_seeAlso->move(8, top);
    }
}
