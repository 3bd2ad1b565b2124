/*
 * Saves and deletes authority headings that are groups of rows: formal headings in HASLA_OS tied
 * by HOS_NUM_GR, subject headings in SLOWA_KL tied by SKL_WLASC. The leading form carries its own
 * id as the group. A save or delete resets the message, then checks and writes in one transaction,
 * and a refusal returns before Commit. Edits are compared with what the dialog loaded, so a row
 * changed at another workstation stops the save. Links in WYST_HOS and WYST_SKL decide whether a
 * heading may be deleted, and m_message, m_flags and m_lastError hold the outcome.
 */
#include "HeadingGroups.h"

#include "AuthoritySql.h"
#include "catalog/CatalogTransaction.h"
#include "db/Convert.h"
#include "HeadingReplacement.h"
#include "db/Logger.h"
#include "db/VeyMessageBox.h"

using AuthoritySql::Lit;

namespace {

const QString kSaveFailure = QStringLiteral("Błąd zapisu hasła");

struct Split {
    QString prefix, text;
};
Split SplitText(const QString& source)
{
    Split s;
    SplitNumberPrefix(source, s.text, s.prefix);
    return s;
}

// The split of a subject heading: the prefix as SplitNumberPrefix makes it, without its length limit.
Split SplitUnlimited(const QString& source)
{
    Split s;
    QString rest = source;
    // Each pass adds one prefix to s.prefix, drops as many characters from the front and splits
    // the remainder again; passes yielding p and q give the prefix pq. A further pass starts on a
    // shorter string, since the prefix was not empty, so the loop ends.
    for (;;) {
        QString text, prefix;
        SplitNumberPrefix(rest, text, prefix);
        s.prefix += prefix;
        if (prefix.isEmpty() || text.isEmpty()) {
            s.text = text;
            break;
        }
        rest = rest.mid(prefix.size());
    }
    return s;
}

} // namespace

HeadingGroups::HeadingGroups(CSQLConnection* connection)
    : m_connection(connection)
{
}

// Only DeleteFormalGroup and DeleteSubject ask for these rights, refusing when multiUser is set
// without administrator. The saves run regardless of them.
void HeadingGroups::SetUserRights(bool multiUser, bool administrator)
{
    m_multiUser = multiUser;
    m_administrator = administrator;
}

// The saves and deletes start here, so a message read afterwards belongs to the latest of them.
// CheckDelete does not, as DeleteFormalGroup runs it midway.
void HeadingGroups::Reset()
{
    m_message.clear();
    m_flags = 0;
    m_lastError.clear();
}

// Compared with the text a dialog loaded, this guards the renames and removals of formal headings.
// COALESCE stands outside the concatenation, and in SQL a null part makes the whole concatenation
// null, so a row with a null in either column reads as an empty text.
const QString HeadingGroups::kFormalText = QStringLiteral("CAST(COALESCE(HOS_DODAT || HOS_TEKST, '') AS text)");

// Joins the columns whose change must stop a save. The bars keep neighbours apart: without them
// "ab" next to "c" would equal "a" next to "bc". SKL_ICON and SKL_KATAL are left out, so a heading
// that is merely marked as used meanwhile still counts as unchanged.
QString HeadingGroups::SubjectVersionSql()
{
    return QStringLiteral("CAST(COALESCE(SKL_TEMAT, '') || '|' || COALESCE(SKL_DODAT, '') || '|' || COALESCE(SKL_TEKST, '') || '|' || "
                          "COALESCE(SKL_DANE, '') || '|' || COALESCE(CAST(SKL_ODSYLACZ AS text), '') AS text)");
}

QString HeadingGroups::ChangedElsewhere(const QString& heading)
{
    return QStringLiteral("Hasło „%1” zmieniono w międzyczasie na innym stanowisku. Zmian nie zapisano; otwórz hasło ponownie, "
                          "aby zobaczyć zapisane dane.")
        .arg(heading);
}

// Asked after a guarded update or delete that matched no row. True means that the row no longer
// exists and the save may go on. False means that the query failed or that the row is still there
// with another text; the message is then already set.
bool HeadingGroups::FormGone(const QString& table, const QString& idColumn, int id, const QString& text)
{
    QList<int> present;
    if (!AuthoritySql::Ints(m_connection, QStringLiteral("SELECT %2 FROM %1 WHERE %2 = %3").arg(table, idColumn, QString::number(id)),
                            present, &m_lastError))
        return Fail(kSaveFailure, Vey::MB_ICONERROR);
    return present.isEmpty() || Fail(ChangedElsewhere(text), Vey::MB_ICONWARNING);
}

bool HeadingGroups::Begin(CatalogTransaction& tx)
{
    if (tx.Begin())
        return true;
    m_lastError = tx.Error();
    return Fail(QStringLiteral("Błąd rozpoczęcia transakcji"), Vey::MB_ICONERROR);
}

// The constant false lets a bool method leave with return Fail(...). m_lastError has to be filled
// before the call, because it is logged here along with the message.
bool HeadingGroups::Fail(const QString& message, unsigned flags)
{
    m_message = message;
    m_flags = flags;
    AuthoritySql::LogFailure(QStringLiteral("HeadingGroups"), message, m_lastError);
    return false;
}

QString HeadingGroups::Message(DeleteCheck c)
{
    switch (c) {
    case DeleteCheck::OtherForm:
        return QStringLiteral("Innej formy hasła nie można usunąć w ten sposób");
    case DeleteCheck::Used:
        return QStringLiteral("Hasła nie można usunąć gdyż jest użyte w opisie");
    case DeleteCheck::FormUsed:
        return QStringLiteral("Hasła nie można usunąć gdyż jest hasłem głównym, \na jedna z jego form dodatkowych jest użyta w opisie");
    case DeleteCheck::Failed:
        return QStringLiteral("Błąd odczytu");
    case DeleteCheck::Allowed:
        break;
    }
    return QString();
}

// The first test that hits names the reason. With groupId 7 and headingId 12 the answer is
// OtherForm without a query. With 7 and 7, a link to heading 7 gives Used and a link to another
// form of group 7 gives FormUsed. hasOtherForms may be null and is written only when the answer is
// Allowed.
HeadingGroups::DeleteCheck HeadingGroups::CheckDelete(int groupId, int headingId, bool* hasOtherForms)
{
    if (groupId != headingId)
        return DeleteCheck::OtherForm;
    QList<int> ids;
    if (!AuthoritySql::Ints(m_connection, QStringLiteral("SELECT WST_HOS_ID FROM WYST_HOS WHERE WST_HOS_ID = %1 LIMIT 1").arg(headingId),
                            ids, &m_lastError))
        return DeleteCheck::Failed;
    if (!ids.isEmpty())
        return DeleteCheck::Used;
    // A link of any form of the group, whatever group the link itself records.
    if (!AuthoritySql::Ints(m_connection,
                            QStringLiteral("SELECT WST_HOS_ID FROM WYST_HOS WHERE WST_HOS_NUM_GR = %1 OR WST_HOS_ID IN "
                                           "(SELECT HOS_ID FROM HASLA_OS WHERE HOS_NUM_GR = %1) LIMIT 1")
                                .arg(groupId),
                            ids, &m_lastError))
        return DeleteCheck::Failed;
    if (!ids.isEmpty())
        return DeleteCheck::FormUsed;
    if (hasOtherForms) {
        if (!AuthoritySql::Ints(m_connection,
                                QStringLiteral("SELECT HOS_ID FROM HASLA_OS WHERE HOS_NUM_GR = %1 AND HOS_ID <> HOS_NUM_GR LIMIT 1").arg(groupId),
                                ids, &m_lastError))
            return DeleteCheck::Failed;
        *hasOtherForms = !ids.isEmpty();
    }
    return DeleteCheck::Allowed;
}

bool HeadingGroups::DeleteFormalGroup(int groupId, int headingId)
{
    Reset();
    if (m_multiUser && !m_administrator)
        return Fail(HeadingReplacement::AdministratorOnlyMessage(), Vey::MB_ICONERROR);
    CatalogTransaction tx(m_connection, CatalogTransaction::ManyLinks);
    if (!Begin(tx))
        return false;
    // Checked again inside the transaction, with the group's rows locked.
    QList<int> locked;
    // The lock keeps other transactions from changing or deleting these rows between the check and
    // the delete. Finding no rows is not treated as an error: if the check passes, the delete
    // removes nothing and the commit goes ahead.
    if (!AuthoritySql::Ints(m_connection, QStringLiteral("SELECT HOS_ID FROM HASLA_OS WHERE HOS_NUM_GR = %1 FOR UPDATE").arg(groupId),
                            locked, &m_lastError))
        return Fail(Message(DeleteCheck::Failed), Vey::MB_ICONERROR);
    const DeleteCheck c = CheckDelete(groupId, headingId);
    if (c != DeleteCheck::Allowed)
        return Fail(Message(c), Vey::MB_ICONERROR);
    if (!AuthoritySql::Exec(m_connection, QStringLiteral("DELETE FROM HASLA_OS WHERE HOS_NUM_GR = %1").arg(groupId), &m_lastError))
        return Fail(QStringLiteral("Błąd usunięcia hasła"), Vey::MB_ICONERROR);
    if (!tx.Commit()) {
        m_lastError = tx.Error();
        return Fail(QStringLiteral("Błąd zakończenia transakcji"), Vey::MB_ICONERROR);
    }
    return true;
}

// Carries a renamed form into the author column of the descriptions linked to it. A link alone is
// not enough, since a description may take its author from another heading, so AuthorHeadingId is
// asked for each record. FOR UPDATE OF o locks the descriptions but not the links. OPIS_AUTOR gets
// the first 50 characters, so a text of 60 loses its last ten. The caller sets the message on
// failure.
bool HeadingGroups::FollowAuthorText(int formId, const QString& text)
{
    QList<QPair<int, QString>> rows;
    if (!AuthoritySql::IntTexts(m_connection,
                                QStringLiteral("SELECT o.OPIS_ID, o.OPIS_DANE FROM OPIS o JOIN WYST_HOS w ON w.WST_OPIS_ID = o.OPIS_ID "
                                               "WHERE w.WST_HOS_ID = %1 ORDER BY o.OPIS_ID FOR UPDATE OF o")
                                    .arg(formId),
                                rows, &m_lastError))
        return false;
    for (const auto& row : rows) {
        // The form is the heading the author column was taken from (a main entry, or the name of a
        // co-published work in a description without one).
        if (HeadingReplacement::AuthorHeadingId(row.second) == formId &&
            !AuthoritySql::Exec(m_connection,
                                QStringLiteral("UPDATE OPIS SET OPIS_AUTOR = %1 WHERE OPIS_ID = %2").arg(Lit(text.left(50)), QString::number(row.first)),
                                &m_lastError))
            return false;
    }
    return true;
}

// Creates a group from a basic form and the forms in list, or joins those forms to an existing
// group. When called with join false it may answer AskJoin: nothing has been written, and
// m_message holds a question for the user. A yes means calling again with join true, which repeats
// the checks in a new transaction because the dictionary may have changed while the question was
// open.
HeadingGroups::NewOutcome HeadingGroups::SaveNewFormal(const QString& basicForm, const HeadingListRules& list, bool join,
                                                       int* groupId)
{
    Reset();
    auto refuse = [&](const QString& m) {
        Fail(m, Vey::MB_ICONINFORMATION);
        return NewOutcome::Refused;
    };
    auto failed = [&](const QString& m) {
        Fail(m, Vey::MB_ICONERROR);
        return NewOutcome::Failed;
    };
    const QString basic = basicForm.trimmed();
    if (basic.isEmpty())
        return refuse(QStringLiteral("Forma podstawowa hasła nie może być pusta"));
    CatalogTransaction tx(m_connection, CatalogTransaction::ManyLinks);
    if (!Begin(tx))
        return NewOutcome::Failed;
    // Typed forms must be new to the dictionary. Forms taken over are skipped, because they are
    // rows of HASLA_OS already and would be found as their own duplicates.
    for (const auto& item : list.Items()) {
        if (list.IsTakenOver(item.data))
            continue;
        QList<int> ids;
        if (!AuthoritySql::Ints(m_connection, QStringLiteral("SELECT HOS_ID FROM HASLA_OS WHERE HOS_TEKST = %1").arg(Lit(item.text)), ids,
                                &m_lastError))
            return failed(QStringLiteral("Błąd odczytu"));
        if (!ids.isEmpty())
            return refuse(QStringLiteral("Jedna z form jest już w słowniku.\n\rNie mogę utworzyć takiego hasła"));
    }
    const Split b = SplitText(basic);
    QList<QPair<int, QString>> found;
    // A row without a group number counts as its own group, and of several hits the lowest id
    // decides. Row 12 in group 7 is another form, so the save is refused; row 7 in group 7, or in
    // none, is a basic form that others can join.
    if (!AuthoritySql::IntTexts(m_connection,
                                QStringLiteral("SELECT HOS_ID, COALESCE(HOS_NUM_GR, HOS_ID)::text FROM HASLA_OS WHERE HOS_TEKST = %1 "
                                               "ORDER BY HOS_ID")
                                    .arg(Lit(b.text)),
                                found, &m_lastError))
        return failed(QStringLiteral("Błąd odczytu"));
    // The forms written below share one mark and one set of flags: T with the flags merged from
    // the list if it has a catalogued form, otherwise F with the starting value.
    const bool catalogued = list.HasCatalogued();
    const QString flags = catalogued ? list.MergedTypeFlags() : QStringLiteral("100000000");
    const QString katal = catalogued ? QStringLiteral("T") : QStringLiteral("F");
    int group = 0;
    if (!found.isEmpty()) {
        if (found.first().second.toInt() != found.first().first)
            return refuse(QStringLiteral("Forma podstawowa jest inną formą hasła znajdującego się w słowniku.\n\rNie mogę utworzyć takiego hasła."));
        if (list.Items().isEmpty())
            return refuse(QStringLiteral("Forma podstawowa hasła jest już w słowniku"));
        if (!join) {
            // This is a question and not a failure, so the fields are set directly; Fail would log
            // it.
            m_message = QStringLiteral("Forma podstawowa hasła jest już w słowniku.\n\rCzy dołączyć inne formy do tego hasła?");
            m_flags = Vey::MB_ICONQUESTION | Vey::MB_YESNO;
            return NewOutcome::AskJoin;
        }
        group = found.first().first;
        // The group's own basic form cannot join it as another form.
        if (list.IsTakenOver(group))
            return refuse(HeadingListRules::Message(HeadingListRules::Refusal::SameGroup));
    } else {
        QList<int> ids;
        // The group number is the row's own id, which is known only after the insert. The row is
        // therefore written with a null HOS_NUM_GR, RETURNING gives the id, and the update below
        // completes it.
        if (!AuthoritySql::Ints(m_connection,
                                QStringLiteral("INSERT INTO HASLA_OS (HOS_FLAGA, HOS_NUM_GR, HOS_KATAL, HOS_DODAT, HOS_TEKST, HOS_DANE, "
                                               "HOS_TYP_DOK, HOS_ICON) VALUES ('F', NULL, %1, %2, %3, %4, %5, 2) RETURNING HOS_ID")
                                    .arg(Lit(katal), Lit(b.prefix), Lit(b.text), Lit(basic), Lit(flags)),
                                ids, &m_lastError) ||
            ids.isEmpty())
            return failed(kSaveFailure);
        group = ids.first();
        if (!AuthoritySql::Exec(m_connection, QStringLiteral("UPDATE HASLA_OS SET HOS_NUM_GR = %1 WHERE HOS_ID = %1").arg(group),
                                &m_lastError))
            return failed(kSaveFailure);
    }
    for (const auto& item : list.Items()) {
        if (list.IsTakenOver(item.data)) {
            // Here a basic form is inserted with HOS_ICON 2 and another form with 0, so a form
            // that moves into this group loses 2: 3 becomes 1, 2 becomes 0, and 1 stays. Its links
            // carry the group number as well and must follow, since CheckDelete searches them by
            // WST_HOS_NUM_GR.
            if (!AuthoritySql::Exec(m_connection,
                                    QStringLiteral("UPDATE HASLA_OS SET HOS_NUM_GR = %1, HOS_KATAL = %2, HOS_TYP_DOK = %3, "
                                                   "HOS_ICON = CASE WHEN HOS_ICON >= 2 THEN HOS_ICON - 2 ELSE HOS_ICON END WHERE HOS_ID = %4")
                                        .arg(QString::number(group), Lit(katal), Lit(flags), QString::number(item.data)),
                                    &m_lastError) ||
                !AuthoritySql::Exec(m_connection,
                                    QStringLiteral("UPDATE WYST_HOS SET WST_HOS_NUM_GR = %1 WHERE WST_HOS_ID = %2").arg(QString::number(group), QString::number(item.data)),
                                    &m_lastError))
                return failed(kSaveFailure);
            continue;
        }
        const Split s = SplitText(item.text);
        if (!AuthoritySql::Exec(m_connection,
                                QStringLiteral("INSERT INTO HASLA_OS (HOS_FLAGA, HOS_NUM_GR, HOS_KATAL, HOS_DODAT, HOS_TEKST, HOS_DANE, "
                                               "HOS_TYP_DOK, HOS_ICON) VALUES ('F', %1, %2, %3, %4, %5, %6, 0)")
                                    .arg(QString::number(group),
                                         Lit(katal), Lit(s.prefix), Lit(s.text), Lit(item.text), Lit(flags)),
                                &m_lastError))
            return failed(kSaveFailure);
    }
    if (!tx.Commit()) {
        m_lastError = tx.Error();
        return failed(QStringLiteral("Błąd zakończenia transakcji"));
    }
    if (groupId)
        *groupId = group;
    return NewOutcome::Saved;
}

// Writes the differences between what the dialog loaded and what it holds now: the basic form,
// then loaded forms removed or renamed, then forms taken over or added, and last the flags of the
// whole group. The flags come last so that they also reach the rows that joined on the way.
bool HeadingGroups::SaveModifiedFormal(int groupId, const QString& loadedBasicForm, const QString& basicForm,
                                       const QList<HeadingListRules::Item>& loadedForms, const HeadingListRules& list,
                                       const QString& loadedFlags, bool loadedCatalogued)
{
    Reset();
    const QString basic = basicForm.trimmed();
    if (basic.isEmpty())
        return Fail(QStringLiteral("Forma podstawowa hasła nie może być pusta"), Vey::MB_ICONINFORMATION);
    // The group's own basic form cannot join it as another form.
    if (list.IsTakenOver(groupId))
        return Fail(HeadingListRules::Message(HeadingListRules::Refusal::SameGroup), Vey::MB_ICONINFORMATION);
    CatalogTransaction tx(m_connection, CatalogTransaction::ManyLinks);
    if (!Begin(tx))
        return false;
    if (basic != loadedBasicForm) {
        const Split b = SplitText(basic);
        QList<int> taken;
        // Another row is in the way only if prefix and text both match. The heading's own id is
        // left out, so that it cannot collide with itself.
        if (!AuthoritySql::Ints(m_connection,
                                QStringLiteral("SELECT HOS_ID FROM HASLA_OS WHERE HOS_DODAT = %1 AND HOS_TEKST = %2 AND HOS_ID <> %3")
                                    .arg(Lit(b.prefix), Lit(b.text), QString::number(groupId)),
                                taken, &m_lastError))
            return Fail(kSaveFailure, Vey::MB_ICONERROR);
        if (!taken.isEmpty())
            return Fail(QStringLiteral("Hasło nie zostało zmodyfikowane - podane hasło już istnieje w słowniku."), Vey::MB_ICONINFORMATION);
        QList<int> written;
        // The WHERE repeats the loaded text, and RETURNING shows whether it still held. A rename
        // also clears HOS_NUMER and HOS_DATE, which a save with the basic form unchanged leaves
        // alone.
        if (!AuthoritySql::Ints(m_connection,
                                QStringLiteral("UPDATE HASLA_OS SET HOS_DODAT = %1, HOS_TEKST = %2, HOS_DANE = %3, HOS_NUMER = NULL, "
                                               "HOS_DATE = NULL WHERE HOS_ID = %4 AND %5 = %6 RETURNING HOS_ID")
                                    .arg(Lit(b.prefix), Lit(b.text), Lit(basic), QString::number(groupId), kFormalText,
                                         Lit(loadedBasicForm)),
                                written, &m_lastError))
            return Fail(kSaveFailure, Vey::MB_ICONERROR);
        // Another workstation changed the basic form since the dialog read it: not written over.
        if (written.isEmpty())
            return Fail(ChangedElsewhere(loadedBasicForm), Vey::MB_ICONWARNING);
        if (!FollowAuthorText(groupId, basic))
            return Fail(kSaveFailure, Vey::MB_ICONERROR);
    }
    for (const auto& loaded : loadedForms) {
        const HeadingListRules::Item* now = nullptr;
        // Forms are matched by id, so a changed text is a rename and a missing id a removal.
        // Loaded ids 8 and 9 against a list with 8 and -1 mean: delete 9, compare the texts of 8,
        // and leave -1 to the next loop.
        for (const auto& item : list.Items())
            if (item.data == loaded.data)
                now = &item;
        // A form is removed or renamed only while it holds the text the dialog read; one another workstation
        // removed meanwhile stays removed.
        const QString asRead = QStringLiteral(" AND %1 = %2 RETURNING HOS_ID").arg(kFormalText, Lit(loaded.text));
        QList<int> written;
        if (!now) {
            // asRead is appended after arg has run, because a heading text may contain a percent
            // sign with a digit, which arg would take for a place to fill.
            if (!AuthoritySql::Ints(m_connection, QStringLiteral("DELETE FROM HASLA_OS WHERE HOS_ID = %1").arg(loaded.data) + asRead,
                                    written, &m_lastError))
                return Fail(QStringLiteral("Nie można usunąć - hasło użyte w opisie"), Vey::MB_ICONERROR);
        } else if (now->text != loaded.text) {
            const Split s = SplitText(now->text);
            if (!AuthoritySql::Ints(m_connection,
                                    QStringLiteral("UPDATE HASLA_OS SET HOS_DODAT = %1, HOS_TEKST = %2, HOS_DANE = %3 WHERE HOS_ID = %4")
                                            .arg(Lit(s.prefix), Lit(s.text), Lit(now->text), QString::number(loaded.data)) +
                                        asRead,
                                    written, &m_lastError))
                return Fail(kSaveFailure, Vey::MB_ICONERROR);
            // Descriptions follow only a rename that took place; if no row was written, FormGone
            // decides below whether the save goes on.
            if (!written.isEmpty() && !FollowAuthorText(loaded.data, now->text))
                return Fail(kSaveFailure, Vey::MB_ICONERROR);
        } else {
            continue;
        }
        if (written.isEmpty() && !FormGone(QStringLiteral("HASLA_OS"), QStringLiteral("HOS_ID"), loaded.data, loaded.text))
            return false;
    }
    // Runs after the removals and renames, so a new form can use a text that one of them has just
    // given up. An item that is neither taken over nor marked -1 is a loaded form, already handled
    // above.
    for (const auto& item : list.Items()) {
        if (list.IsTakenOver(item.data)) {
            if (!AuthoritySql::Exec(m_connection,
                                    QStringLiteral("UPDATE HASLA_OS SET HOS_NUM_GR = %1, HOS_DANE = HOS_DODAT || HOS_TEKST, "
                                                   "HOS_ICON = CASE WHEN HOS_ICON >= 2 THEN HOS_ICON - 2 ELSE HOS_ICON END WHERE HOS_ID = %2")
                                        .arg(QString::number(groupId), QString::number(item.data)),
                                    &m_lastError) ||
                !AuthoritySql::Exec(m_connection,
                                    QStringLiteral("UPDATE WYST_HOS SET WST_HOS_NUM_GR = %1 WHERE WST_HOS_ID = %2").arg(QString::number(groupId), QString::number(item.data)),
                                    &m_lastError))
                return Fail(kSaveFailure, Vey::MB_ICONERROR);
        } else if (item.data == -1) {
            const Split s = SplitText(item.text);
            // F and the type flags are starting values here; the update of the whole group at the
            // end replaces them.
            if (!AuthoritySql::Exec(m_connection,
                                    QStringLiteral("INSERT INTO HASLA_OS (HOS_FLAGA, HOS_NUM_GR, HOS_KATAL, HOS_DODAT, HOS_TEKST, HOS_DANE, "
                                                   "HOS_TYP_DOK, HOS_ICON) VALUES ('F', %1, 'F', %2, %3, %4, '100000000', 0)")
                                        .arg(QString::number(groupId),
                                             Lit(s.prefix), Lit(s.text), Lit(item.text)),
                                    &m_lastError))
                return Fail(QStringLiteral("Jedna z form jest już w słowniku.\n\rNie mogę utworzyć takiego hasła"), Vey::MB_ICONINFORMATION);
        }
    }
    // The group's flags as stored now as well: a description saved since the dialog read them may have
    // marked the heading used, which stays.
    QList<QPair<int, QString>> stored;
    if (!AuthoritySql::IntTexts(m_connection,
                                QStringLiteral("SELECT HOS_ID, COALESCE(HOS_KATAL, 'F') || COALESCE(HOS_TYP_DOK, '') FROM HASLA_OS "
                                               "WHERE HOS_ID = %1")
                                    .arg(groupId),
                                stored, &m_lastError))
        return Fail(kSaveFailure, Vey::MB_ICONERROR);
    // The first character is HOS_KATAL and the rest HOS_TYP_DOK: T100000000 splits into T and
    // 100000000. If the basic form's row is missing, the stored flags are empty.
    const QString storedFlags = stored.isEmpty() ? QString() : stored.first().second.mid(1);
    QString flags = HeadingReplacement::UnionFlags(loadedFlags, storedFlags);
    if (!list.TakenOver().isEmpty())
        flags = HeadingReplacement::UnionFlags(flags, list.MergedTypeFlags());
    // One source is enough, so a T that the dialog loaded or the database now holds survives the
    // save, even if the list no longer has a catalogued form.
    const bool catalogued = list.HasCatalogued() || loadedCatalogued || (!stored.isEmpty() && stored.first().second.startsWith(QLatin1Char('T')));
    if (!AuthoritySql::Exec(m_connection,
                            QStringLiteral("UPDATE HASLA_OS SET HOS_KATAL = %1, HOS_TYP_DOK = %2 WHERE HOS_NUM_GR = %3")
                                .arg(Lit(catalogued ? QStringLiteral("T") : QStringLiteral("F")), Lit(flags),
                                     QString::number(groupId)),
                            &m_lastError))
        return Fail(kSaveFailure, Vey::MB_ICONERROR);
    if (!tx.Commit()) {
        m_lastError = tx.Error();
        return Fail(QStringLiteral("Błąd zakończenia transakcji"), Vey::MB_ICONERROR);
    }
    return true;
}

// Writes the preferred form and, with newRejected, its rejected forms; returns the new id or -1.
// It opens no transaction and sets no message: the caller must do both, since a failure can come
// after some rows are written. The preferred form owns itself, so SKL_WLASC is filled from the new
// id in a second statement. With see-also references SKL_ODSYLACZ is 1 and SKL_ICON 2, without
// them both are 0.
int HeadingGroups::InsertSubject(const SubjectAuthorityRecord& record, const QList<RejectedForm>& rejected, bool newRejected,
                                 const QString& katal, const QString& flags)
{
    const bool refs = !record.seeAlso.isEmpty();
    const Split h = SplitUnlimited(record.heading);
    QList<int> ids;
    if (!AuthoritySql::Ints(m_connection,
                            QStringLiteral("INSERT INTO SLOWA_KL (SKL_WLASC, SKL_KATAL, SKL_TEMAT, SKL_DODAT, SKL_TEKST, SKL_DANE, SKL_TYP_DOK, "
                                           "SKL_ODSYLACZ, SKL_ICON) VALUES (NULL, %1, %2, %3, %4, %5, %6, %7, %8) RETURNING SKL_ID")
                                .arg(Lit(katal), Lit(record.heading.left(50)), Lit(h.prefix), Lit(h.text), Lit(record.Build()), Lit(flags),
                                     QString::number(refs ? 1 : 0),
                                     QString::number(refs ? 2 : 0)),
                            ids, &m_lastError) ||
        ids.isEmpty())
        return -1;
    const int id = ids.first();
    if (!AuthoritySql::Exec(m_connection, QStringLiteral("UPDATE SLOWA_KL SET SKL_WLASC = %1 WHERE SKL_ID = %1 AND SKL_WLASC IS NULL").arg(id),
                            &m_lastError))
        return -1;
    if (newRejected)
        for (const RejectedForm& r : rejected)
            if (!AuthoritySql::Exec(m_connection,
                                    QStringLiteral("INSERT INTO SLOWA_KL (SKL_WLASC, SKL_KATAL, SKL_DODAT, SKL_TEKST, SKL_TYP_DOK, SKL_ODSYLACZ, "
                                                   "SKL_ICON) VALUES (%1, 'F', '', %2, '100000000', 0, 4)")
                                        .arg(QString::number(id), Lit(r.text)),
                                    &m_lastError))
                return -1;
    return id;
}

int HeadingGroups::SaveNewSubject(const SubjectAuthorityRecord& record, const QList<RejectedForm>& rejected)
{
    Reset();
    if (record.heading.trimmed().isEmpty()) {
        Fail(QStringLiteral("Brak formy podstawowej."), Vey::MB_ICONINFORMATION);
        return -1;
    }
    CatalogTransaction tx(m_connection, CatalogTransaction::ManyLinks);
    if (!Begin(tx))
        return -1;
    const int id = InsertSubject(record, rejected, true, QStringLiteral("F"), QStringLiteral("100000000"));
    // InsertSubject sets no message of its own, so it is done here. The id is returned only after
    // the commit, and -1 stands for refusal and failure alike.
    if (id < 0) {
        Fail(kSaveFailure, Vey::MB_ICONERROR);
        return -1;
    }
    if (!tx.Commit()) {
        m_lastError = tx.Error();
        Fail(QStringLiteral("Błąd zakończenia transakcji"), Vey::MB_ICONERROR);
        return -1;
    }
    return id;
}

// Rewrites the preferred form, or creates it again if its row has gone, then works through the
// rejected forms. target is the id that new rejected forms are tied to: normally id, otherwise
// that of the replacement row, which the caller gets through newId. An empty loadedVersion
// switches off the comparison with the heading as read.
bool HeadingGroups::SaveModifiedSubject(int id, const SubjectAuthorityRecord& record, const QList<RejectedForm>& loaded,
                                        const QList<RejectedForm>& rejected, int* newId, const QString& loadedVersion)
{
    Reset();
    if (record.heading.trimmed().isEmpty())
        return Fail(QStringLiteral("Brak formy podstawowej."), Vey::MB_ICONINFORMATION);
    CatalogTransaction tx(m_connection, CatalogTransaction::ManyLinks);
    if (!Begin(tx))
        return false;
    QList<int> present;
    // The lock holds the row unchanged until the transaction ends, so a version found equal
    // further down is still equal when the row is written.
    if (!AuthoritySql::Ints(m_connection, QStringLiteral("SELECT SKL_ID FROM SLOWA_KL WHERE SKL_ID = %1 FOR UPDATE").arg(id), present,
                            &m_lastError))
        return Fail(QStringLiteral("Błąd odczytu"), Vey::MB_ICONERROR);
    int target = id;
    const bool refs = !record.seeAlso.isEmpty();
    if (present.isEmpty()) {
        // The preferred form's row has disappeared: a new one takes over what pointed to the old id.
        target = InsertSubject(record, rejected, false, QStringLiteral("F"), QStringLiteral("100000000"));
        // The new row must exist before rejected forms and links can point to it, and the last
        // update looks for links under the new id: a used heading gets 1 added to SKL_ICON, so 0
        // becomes 1 and 2 becomes 3. InsertSubject was told to leave the rejected forms out,
        // because the loaded ones only change owner here and new ones are inserted at the end.
        if (target < 0 ||
            !AuthoritySql::Exec(m_connection, QStringLiteral("UPDATE SLOWA_KL SET SKL_WLASC = %1 WHERE SKL_WLASC = %2").arg(QString::number(target), QString::number(id)),
                                &m_lastError) ||
            !AuthoritySql::Exec(m_connection, QStringLiteral("UPDATE WYST_SKL SET WST_SKL_ID = %1 WHERE WST_SKL_ID = %2").arg(QString::number(target), QString::number(id)),
                                &m_lastError) ||
            !AuthoritySql::Exec(m_connection,
                                QStringLiteral("UPDATE SLOWA_KL SET SKL_ICON = SKL_ICON + 1, SKL_KATAL = 'T' WHERE SKL_ID = %1 AND "
                                               "EXISTS (SELECT 1 FROM WYST_SKL WHERE WST_SKL_ID = %1)")
                                    .arg(target),
                                &m_lastError))
            return Fail(kSaveFailure, Vey::MB_ICONERROR);
    } else {
        const Split h = SplitText(record.heading);
        QList<int> taken;
        // Rejected forms sit in the same table, so a heading equal to one of them is refused too.
        if (!AuthoritySql::Ints(m_connection,
                                QStringLiteral("SELECT SKL_ID FROM SLOWA_KL WHERE SKL_DODAT = %1 AND SKL_TEKST = %2 AND SKL_ID <> %3")
                                    .arg(Lit(h.prefix), Lit(h.text), QString::number(id)),
                                taken, &m_lastError))
            return Fail(kSaveFailure, Vey::MB_ICONERROR);
        if (!taken.isEmpty())
            return Fail(QStringLiteral("Hasło nie zostało zmodyfikowane - podane hasło już istnieje w słowniku."), Vey::MB_ICONINFORMATION);
        QList<QPair<int, QString>> stored;
        if (!AuthoritySql::IntTexts(m_connection,
                                    QStringLiteral("SELECT SKL_ID, COALESCE(SKL_DODAT, '') || COALESCE(SKL_TEKST, '') FROM SLOWA_KL "
                                                   "WHERE SKL_ID = %1")
                                        .arg(id),
                                    stored, &m_lastError) ||
            stored.isEmpty())
            return Fail(kSaveFailure, Vey::MB_ICONERROR);
        // The see-also references of the other headings name the heading by its text: they take the new one.
        const QString line = QStringLiteral("chr(13) || chr(10) || '550  a' || %1 || chr(13) || chr(10)");
        // Kept before the row is overwritten, since the references in other headings can be found
        // only by the old text.
        const QString oldText = stored.first().second;
        // The heading's row is written only while it is as the dialog read it.
        if (!loadedVersion.isEmpty()) {
            QList<QPair<int, QString>> now;
            if (!AuthoritySql::IntTexts(m_connection,
                                        QStringLiteral("SELECT SKL_ID, %1 FROM SLOWA_KL WHERE SKL_ID = %2").arg(SubjectVersionSql(), QString::number(id)),
                                        now, &m_lastError) ||
                now.isEmpty())
                return Fail(kSaveFailure, Vey::MB_ICONERROR);
            if (now.first().second != loadedVersion)
                return Fail(ChangedElsewhere(oldText), Vey::MB_ICONWARNING);
        }
        // The search text includes the line ends on both sides, so only a whole reference line is
        // replaced: renaming "Dom" leaves a reference to "Domy" alone. The inner arg calls build
        // both literals first and the outer one inserts them together, so a percent sign in a
        // heading is not taken for a place.
        if (oldText != record.heading &&
            !AuthoritySql::Exec(m_connection,
                                QStringLiteral("UPDATE SLOWA_KL SET SKL_DANE = replace(SKL_DANE, %1, %2) WHERE SKL_ID <> %3 AND "
                                               "strpos(SKL_DANE, %1) > 0")
                                    .arg(line.arg(Lit(oldText)), line.arg(Lit(record.heading)), QString::number(id)),
                                &m_lastError))
            return Fail(kSaveFailure, Vey::MB_ICONERROR);
        // The remainder by 2 keeps the 1 that marks a used heading, while the 2 follows the
        // references: 3 without references becomes 1, and 0 with references becomes 2. The blank
        // in "% 2" is needed, because arg would fill "%2".
        if (!AuthoritySql::Exec(m_connection,
                                QStringLiteral("UPDATE SLOWA_KL SET SKL_TEMAT = %1, SKL_DODAT = %2, SKL_TEKST = %3, SKL_DANE = %4, "
                                               "SKL_ODSYLACZ = %5, SKL_ICON = %6 + (COALESCE(SKL_ICON, 0) % 2) WHERE SKL_ID = %7")
                                    .arg(Lit(record.heading.left(50)), Lit(h.prefix), Lit(h.text), Lit(record.Build()),
                                         QString::number(refs ? 1 : 0),
                                         QString::number(refs ? 2 : 0),
                                         QString::number(id)),
                                &m_lastError))
            return Fail(kSaveFailure, Vey::MB_ICONERROR);
    }
    // A loaded form whose id is missing from rejected is deleted, one with another text is
    // renamed, and an unchanged one costs no statement. If no row was written, the save goes on
    // only when the form has gone; a form holding another text ends it.
    for (const RejectedForm& l : loaded) {
        const RejectedForm* now = nullptr;
        for (const RejectedForm& r : rejected)
            if (r.id == l.id)
                now = &r;
        // A rejected form is removed or renamed only while it holds the text the dialog read.
        const QString asRead = QStringLiteral(" AND CAST(SKL_TEKST AS text) = %1 RETURNING SKL_ID").arg(Lit(l.text));
        QList<int> written;
        if (!now) {
            if (!AuthoritySql::Ints(m_connection, QStringLiteral("DELETE FROM SLOWA_KL WHERE SKL_ID = %1").arg(l.id) + asRead, written,
                                    &m_lastError))
                return Fail(kSaveFailure, Vey::MB_ICONERROR);
        } else if (now->text != l.text) {
            const Split s = SplitText(now->text);
            if (!AuthoritySql::Ints(m_connection,
                                    QStringLiteral("UPDATE SLOWA_KL SET SKL_DODAT = %1, SKL_TEKST = %2 WHERE SKL_ID = %3")
                                            .arg(Lit(s.prefix), Lit(s.text), QString::number(l.id)) +
                                        asRead,
                                    written, &m_lastError))
                return Fail(kSaveFailure, Vey::MB_ICONERROR);
        } else {
            continue;
        }
        if (written.isEmpty() && !FormGone(QStringLiteral("SLOWA_KL"), QStringLiteral("SKL_ID"), l.id, l.text))
            return false;
    }
    for (const RejectedForm& r : rejected) {
        if (r.id != -1)
            continue;
        const Split s = SplitText(r.text);
        // The SELECT copies the owner id, SKL_KATAL and SKL_TYP_DOK from the preferred form, so a
        // heading marked T passes the T on to its new rejected form. SKL_ICON 4 is also what
        // InsertSubject gives rejected forms.
        if (!AuthoritySql::Exec(m_connection,
                                QStringLiteral("INSERT INTO SLOWA_KL (SKL_WLASC, SKL_KATAL, SKL_DODAT, SKL_TEKST, SKL_TYP_DOK, SKL_ODSYLACZ, SKL_ICON) "
                                               "SELECT SKL_ID, SKL_KATAL, %1, %2, SKL_TYP_DOK, 0, 4 FROM SLOWA_KL WHERE SKL_ID = %3")
                                    .arg(Lit(s.prefix), Lit(s.text), QString::number(target)),
                                &m_lastError))
            return Fail(kSaveFailure, Vey::MB_ICONERROR);
    }
    if (!tx.Commit()) {
        m_lastError = tx.Error();
        return Fail(QStringLiteral("Błąd zakończenia transakcji"), Vey::MB_ICONERROR);
    }
    if (newId)
        *newId = target;
    return true;
}

// Deletes a whole heading or a single rejected form, depending on who owns the row. If row 5 owns
// itself, it goes with all rows it owns, provided no description links to 5. If row 8 is owned by
// 5, only row 8 goes and links are not looked up. A row that is already gone counts as deleted.
bool HeadingGroups::DeleteSubject(int id)
{
    Reset();
    if (m_multiUser && !m_administrator)
        return Fail(HeadingReplacement::AdministratorOnlyMessage(), Vey::MB_ICONERROR);
    CatalogTransaction tx(m_connection, CatalogTransaction::ManyLinks);
    if (!Begin(tx))
        return false;
    QList<int> owner;
    if (!AuthoritySql::Ints(m_connection, QStringLiteral("SELECT COALESCE(SKL_WLASC, SKL_ID) FROM SLOWA_KL WHERE SKL_ID = %1 FOR UPDATE").arg(id),
                            owner, &m_lastError))
        return Fail(QStringLiteral("Błąd odczytu"), Vey::MB_ICONERROR);
    if (owner.isEmpty())
        return tx.Commit() || Fail(QStringLiteral("Błąd zakończenia transakcji"), Vey::MB_ICONERROR);
    QString sql;
    if (owner.first() == id) {
        QList<int> used;
        if (!AuthoritySql::Ints(m_connection, QStringLiteral("SELECT WST_OPIS_ID FROM WYST_SKL WHERE WST_SKL_ID = %1 LIMIT 1").arg(id), used,
                                &m_lastError))
            return Fail(QStringLiteral("Błąd odczytu"), Vey::MB_ICONERROR);
        if (!used.isEmpty())
            return Fail(QStringLiteral("Hasła nie można usunąć gdyż zostało użyte w opisie."), Vey::MB_ICONERROR);
        // SKL_ID is named as well, because a preferred form with a null SKL_WLASC would not match
        // by owner alone.
        sql = QStringLiteral("DELETE FROM SLOWA_KL WHERE SKL_WLASC = %1 OR SKL_ID = %1").arg(id);
    } else {
        sql = QStringLiteral("DELETE FROM SLOWA_KL WHERE SKL_ID = %1").arg(id);
    }
    if (!AuthoritySql::Exec(m_connection, sql, &m_lastError))
        return Fail(QStringLiteral("Błąd usunięcia hasła"), Vey::MB_ICONERROR);
    if (!tx.Commit()) {
        m_lastError = tx.Error();
        return Fail(QStringLiteral("Błąd zakończenia transakcji"), Vey::MB_ICONERROR);
    }
    return true;
}
