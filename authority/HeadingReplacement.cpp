/*
 * Swaps one heading id for another in link rows, heading rows and stored record texts. Replace
 * opens one transaction, locks and reads the headings, notes the affected descriptions, moves the
 * links, then sets marks and flags, and last has RewriteTexts pass each record text through
 * RewritePersonal or RewriteSubject. The order matters: descriptions are listed while the links
 * still name the old heading, and the flag queries look at the links after the move. The static
 * text functions touch no database. Failures go through Fail, which keeps the message and icon for
 * the caller.
 */
#include "HeadingReplacement.h"

#include "AuthoritySql.h"
#include "catalog/CatalogTransaction.h"
#include "db/Logger.h"
#include "db/VeyMessageBox.h"

#include <QStringList>

using AuthoritySql::Lit;

namespace {

// The subfield a value of a field with the tag, with where it ends; a null string for other fields.
QString RefValue(const QString& field, const QString& tag, qsizetype* valueEnd = nullptr)
{
    // A field is a three-character tag, two indicators, then subfields of a one-character code and
    // a value, parted by CR. Only the subfield right after the indicators is looked at: in a 100
    // field with a42 and CR LF the code stands at 5, the value 42 at 6, and valueEnd is 8.
    if (!field.startsWith(tag) || field.size() < 6 || field.at(5) != QLatin1Char('a'))
        return QString();
    qsizetype end = field.indexOf(QLatin1Char('\r'), 6);
    if (end < 0)
        end = field.size();
    if (valueEnd)
        *valueEnd = end;
    return field.mid(6, end - 6);
}

bool Holds(const QStringList& fields, const QString& tag, const QString& value)
{
    for (const QString& f : fields)
        if (RefValue(f, tag) == value)
            return true;
    return false;
}

// Every field of the tag holding from gets to (its other subfields stay); the number changed.
int Move(QStringList& fields, const QString& tag, const QString& from, const QString& to)
{
    int changed = 0;
    for (QString& f : fields) {
        qsizetype end = 0;
        if (RefValue(f, tag, &end) == from) {
            // The six characters before the value and everything from its end on are kept, so
            // other subfields and the line end survive.
            f = f.left(6) + to + f.mid(end);
            ++changed;
        }
    }
    return changed;
}

void Remove(QStringList& fields, const QString& tag, const QString& value)
{
    // Whole fields go, with their other subfields; backwards, because removeAt shifts the later
    // ones down.
    for (qsizetype k = fields.size() - 1; k >= 0; --k)
        if (RefValue(fields.at(k), tag) == value)
            fields.removeAt(k);
}

// The personal names of the works published together with the description (501 x) holding from get
// to; a work that already names to loses the subfield instead.
void MoveCoPublished(QStringList& fields, const QString& from, const QString& to)
{
    const QLatin1Char cr('\r');
    const QLatin1Char name('x');
    for (QString& f : fields) {
        if (!f.startsWith(QLatin1String("501")) || f.size() < 6)
            continue;
        // The closing CR LF is set aside and put back at the end, so a field that had none stays
        // without one.
        const bool ended = f.endsWith(QLatin1String("\r\n"));
        // Each subfield as its code and value; the first one follows the tag and indicators.
        QStringList subfields = (ended ? f.chopped(2) : f).mid(5).split(cr);
        const QString has = QString(name) + to;
        const QString old = QString(name) + from;
        if (!subfields.contains(old))
            continue;
        // With 42 to 7, the subfields aTitle, x42, x7 become aTitle, x7, and aTitle, x42 also
        // becomes aTitle, x7. Whole subfields are compared, so x421 is left alone.
        if (subfields.contains(has))
            subfields.removeAll(old);
        else
            for (QString& v : subfields)
                if (v == old)
                    v = has;
        f = f.left(5) + subfields.join(cr) + (ended ? QStringLiteral("\r\n") : QString());
    }
}

} // namespace

HeadingReplacement::HeadingReplacement(CSQLConnection* connection)
    : m_connection(connection)
{
}

void HeadingReplacement::SetUserRights(bool multiUser, bool administrator)
{
    m_multiUser = multiUser;
    m_administrator = administrator;
}

QString HeadingReplacement::AdministratorOnlyMessage()
{
    return QStringLiteral("Tę operację może wykonać tylko administrator programu.");
}

// Returns false in every case, so callers can end with it. Only a failure with a recorded error
// text is logged; a plain refusal leaves m_lastError empty and is just handed back.
bool HeadingReplacement::Fail(const QString& message, unsigned flags)
{
    m_message = message;
    m_flags = flags;
    if (!m_lastError.isEmpty())
        Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"))
            .WriteLine(QStringLiteral("HeadingReplacement: ") + message + QStringLiteral(" : ") + m_lastError);
    return false;
}

QString HeadingReplacement::UnionFlags(const QString& a, const QString& b)
{
    // Each value is read as a number: a shorter one stands right-aligned.
    auto digits = [](const QString& v) {
        bool ok = false;
        const qulonglong n = v.trimmed().toULongLong(&ok);
        return ok ? QString::number(n).rightJustified(9, QLatin1Char('0')).right(9) : QStringLiteral("000000000");
    };
    const QString x = digits(a);
    const QString y = digits(b);
    // The first position is 1 whatever the inputs hold, and a value that is no number adds no
    // flags. 10100 and 100000010 are read as 000010100 and 100000010 and give 100010110.
    QString out = QStringLiteral("100000000");
    for (int k = 0; k < 9; ++k)
        if (x.at(k) == QLatin1Char('1') || y.at(k) == QLatin1Char('1'))
            out[k] = QLatin1Char('1');
    return out;
}

// Keeps the new heading from standing in both 100 and 700, with 100 taking precedence. With 42 to
// 7, a record with 100 a42 and 700 a7 ends with 100 a7 alone, and one with 100 a7 and 700 a42 just
// loses the 700.
QString HeadingReplacement::RewritePersonal(const QString& text, int oldId, int newId, bool* mainChanged)
{
    const QString o = QString::number(oldId);
    const QString n = QString::number(newId);
    const QString main = QStringLiteral("100");
    const QString added = QStringLiteral("700");
    QStringList fields = AuthoritySql::RecordFields(text);
    int changed = 0;
    if (!Holds(fields, main, n))
        changed = Move(fields, main, o, n);
    // Looks at 100 after the move above: once newId stands in 100 or in a 700, the old added entry
    // is removed instead of becoming a second mention.
    if (!Holds(fields, main, n) && !Holds(fields, added, n))
        Move(fields, added, o, n);
    else
        Remove(fields, added, o);
    if (Holds(fields, main, n) && Holds(fields, added, n))
        Remove(fields, added, n);
    MoveCoPublished(fields, o, n);
    if (mainChanged)
        *mainChanged = changed > 0;
    return fields.join(QString());
}

// Fields are tried in record order, so a 700 standing before a 100 wins; 501 counts only when
// neither tag gave a value. An id that is no number comes out as 0, the same as none.
int HeadingReplacement::AuthorHeadingId(const QString& text)
{
    const QStringList fields = AuthoritySql::RecordFields(text);
    for (const QString& f : fields) {
        const QString id = RefValue(f, QStringLiteral("100")).isNull() ? RefValue(f, QStringLiteral("700")) : RefValue(f, QStringLiteral("100"));
        if (!id.isNull())
            return id.toInt();
    }
    for (const QString& f : fields) {
        if (!f.startsWith(QLatin1String("501")) || f.size() < 6)
            continue;
        for (const QString& subfield : (f.endsWith(QLatin1String("\r\n")) ? f.chopped(2) : f).mid(5).split(QLatin1Char('\r')))
            if (subfield.startsWith(QLatin1Char('x')) && subfield.size() > 1)
                return subfield.mid(1).toInt();
    }
    return 0;
}

QString HeadingReplacement::RewriteSubject(const QString& text, int oldId, int newId)
{
    const QString o = QString::number(oldId);
    const QString n = QString::number(newId);
    const QString tag = QStringLiteral("650");
    QStringList fields = AuthoritySql::RecordFields(text);
    // With 42 to 7, a lone 650 a42 becomes 650 a7, while a record that already has 650 a7 loses
    // the field with 42.
    if (!Holds(fields, tag, n))
        Move(fields, tag, o, n);
    else
        Remove(fields, tag, o);
    return fields.join(QString());
}

// Needs the transaction Replace has open: FOR UPDATE holds the rows only until it ends, and a
// failure midway leaves earlier rows written but not committed.
bool HeadingReplacement::RewriteTexts(bool formal, const QList<int>& descriptions, int oldId, int newId,
                                      const QString& newText)
{
    const QString failure = QStringLiteral("Błąd zapisu opisu");
    if (descriptions.isEmpty())
        return true;
    QList<QPair<int, QString>> rows;
    // Locked as read: a description saved at another workstation meanwhile is rewritten as it was saved.
    if (!AuthoritySql::IntTexts(m_connection,
                                QStringLiteral("SELECT OPIS_ID, OPIS_DANE FROM OPIS WHERE OPIS_ID IN %1 ORDER BY OPIS_ID FOR UPDATE")
                                    .arg(AuthoritySql::IdList(descriptions)),
                                rows, &m_lastError))
        return Fail(QStringLiteral("Błąd odczytu opisu"), Vey::MB_ICONINFORMATION);
    for (const auto& row : rows) {
        const QString text = formal ? RewritePersonal(row.second, oldId, newId) : RewriteSubject(row.second, oldId, newId);
        // The author column follows the heading it was taken from, also the name of a co-published work.
        const bool authorChanged = formal && AuthorHeadingId(row.second) == oldId && AuthorHeadingId(text) == newId;
        // Both values go into one arg call, which fills the places in a single pass; with chained
        // calls a %2 inside the record text would be taken for a placeholder.
        if (text != row.second &&
            !AuthoritySql::Exec(m_connection,
                                QStringLiteral("UPDATE OPIS SET OPIS_DANE = %1 WHERE OPIS_ID = %2").arg(Lit(text), QString::number(row.first)),
                                &m_lastError))
            return Fail(failure, Vey::MB_ICONINFORMATION);
        // With 42 to 7, a first entry 100 a42 turned into 100 a7 puts the new heading's text, at
        // most 50 characters, into the column; a 700 a42 behind another author leaves the column
        // alone.
        if (authorChanged &&
            !AuthoritySql::Exec(m_connection,
                                QStringLiteral("UPDATE OPIS SET OPIS_AUTOR = %1 WHERE OPIS_ID = %2")
                                    .arg(Lit(newText.left(50)), QString::number(row.first)),
                                &m_lastError))
            return Fail(failure, Vey::MB_ICONINFORMATION);
    }
    return true;
}

bool HeadingReplacement::Replace(bool formal, int oldId, int newId, bool* replaced)
{
    m_message.clear();
    m_flags = 0;
    m_lastError.clear();
    if (replaced)
        *replaced = false;
    if (!DestructiveAllowed())
        return Fail(AdministratorOnlyMessage(), Vey::MB_ICONINFORMATION);
    // Equal ids must stop here: the DELETE below would match each link of the heading against
    // itself and remove them all.
    if (oldId == newId)
        return Fail(QStringLiteral("Wybrano identyczne hasła"), Vey::MB_ICONINFORMATION);

    const QString table = formal ? QStringLiteral("HASLA_OS") : QStringLiteral("SLOWA_KL");
    const QString p = formal ? QStringLiteral("HOS") : QStringLiteral("SKL");
    const QString links = formal ? QStringLiteral("WYST_HOS") : QStringLiteral("WYST_SKL");
    const QString linkId = formal ? QStringLiteral("WST_HOS_ID") : QStringLiteral("WST_SKL_ID");

    // Failures after Begin return without a successful Commit, so taking back the changes already
    // made is left to tx.
    CatalogTransaction tx(m_connection, CatalogTransaction::ManyLinks);
    if (!tx.Begin()) {
        m_lastError = tx.Error();
        return Fail(QStringLiteral("Błąd rozpoczęcia transakcji"), Vey::MB_ICONERROR);
    }

    // A heading: its flags, its display text, and (formal) its group.
    struct Heading {
        QString flags, text;
        int group = 0;
    };
    // Reads and locks one heading row; a missing row counts as a failure. COALESCE keeps a null
    // flag value from making the whole joined text null.
    auto read = [&](int id, Heading* h) {
        QList<QPair<int, QString>> rows;
        if (!AuthoritySql::IntTexts(m_connection,
                                    QStringLiteral("SELECT %1_ID, COALESCE(%1_TYP_DOK, '') || '|' || %1_DODAT || %1_TEKST FROM %2 "
                                                   "WHERE %1_ID = %3 FOR UPDATE")
                                        .arg(p, table, QString::number(id)),
                                    rows, &m_lastError) ||
            rows.isEmpty())
            return false;
        const QString v = rows.first().second;
        h->flags = v.section(QLatin1Char('|'), 0, 0);
        // Takes everything after the first bar, so a bar inside the heading text is kept.
        h->text = v.section(QLatin1Char('|'), 1);
        if (formal) {
            // A heading without a group number counts as a group of its own under its id.
            QList<int> groups;
            if (!AuthoritySql::Ints(m_connection,
                                    QStringLiteral("SELECT COALESCE(HOS_NUM_GR, HOS_ID) FROM HASLA_OS WHERE HOS_ID = %1").arg(id),
                                    groups, &m_lastError) ||
                groups.isEmpty())
                return false;
            h->group = groups.first();
        }
        return true;
    };
    Heading oldH, newH;
    if (!read(oldId, &oldH))
        return Fail(QStringLiteral("Błąd odczytu hasła"), Vey::MB_ICONINFORMATION);
    // Read before the links change, so it also lists the descriptions whose link is deleted below;
    // their texts need rewriting too.
    QList<int> described;
    if (!AuthoritySql::Ints(m_connection,
                            QStringLiteral("SELECT WST_OPIS_ID FROM %1 WHERE %2 = %3 ORDER BY WST_OPIS_ID").arg(links, linkId, QString::number(oldId)),
                            described, &m_lastError))
        return Fail(QStringLiteral("Błąd odczytu wystąpienia"), Vey::MB_ICONINFORMATION);
    // With no description linked, the call succeeds with *replaced still false, and neither
    // heading is changed.
    if (described.isEmpty())
        return tx.Commit() || Fail(QStringLiteral("Błąd zakończenia transakcji"), Vey::MB_ICONERROR);
    if (!read(newId, &newH))
        return Fail(QStringLiteral("Błąd odczytu hasła"), Vey::MB_ICONINFORMATION);

    // Say 42 is linked to descriptions 1 and 2, and 7 to 2 and 3. The DELETE drops the link of 42
    // to 2, the move turns the one to 1 over to 7, and 7 ends with 1, 2 and 3. Without the DELETE
    // first, description 2 would be linked to 7 twice.
    const QString linkFailure = QStringLiteral("Błąd zapisu wystąpienia");
    // A description that already has the new heading keeps that one link.
    if (!AuthoritySql::Exec(m_connection,
                            QStringLiteral("DELETE FROM %1 WHERE %2 = %3 AND WST_OPIS_ID IN (SELECT WST_OPIS_ID FROM %1 WHERE %2 = %4)")
                                .arg(links, linkId, QString::number(oldId), QString::number(newId)),
                            &m_lastError))
        return Fail(linkFailure, Vey::MB_ICONINFORMATION);
    // The link row carries the group number too. It must change with the heading id, because the
    // clearing of the old group below searches by it.
    const QString move = formal ? QStringLiteral("UPDATE WYST_HOS SET WST_HOS_NUM_GR = %1, WST_HOS_ID = %2 WHERE WST_HOS_ID = %3")
                                      .arg(QString::number(newH.group), QString::number(newId), QString::number(oldId))
                                : QStringLiteral("UPDATE WYST_SKL SET WST_SKL_ID = %1 WHERE WST_SKL_ID = %2").arg(QString::number(newId), QString::number(oldId));
    if (!AuthoritySql::Exec(m_connection, move, &m_lastError))
        return Fail(linkFailure, Vey::MB_ICONINFORMATION);

    // The used mark is the icon's lowest bit: 1 and 3 drop to 0 and 2, while 0 and 2 rise to 1 and
    // 3. Other values stay, so a heading already marked is not counted up again.
    const QString flagFailure = QStringLiteral("Błąd zapisu hasła");
    // The old heading loses its "used" mark and its catalogue flags; the new one gains them.
    if (!AuthoritySql::Exec(m_connection,
                            QStringLiteral("UPDATE %1 SET %2_ICON = CASE WHEN %2_ICON IN (1, 3) THEN %2_ICON - 1 ELSE %2_ICON END, "
                                           "%2_TYP_DOK = '100000000', %2_KATAL = 'F' WHERE %2_ID = %3")
                                .arg(table, p, QString::number(oldId)),
                            &m_lastError) ||
        !AuthoritySql::Exec(m_connection,
                            QStringLiteral("UPDATE %1 SET %2_ICON = CASE WHEN %2_ICON IN (0, 2) THEN %2_ICON + 1 ELSE %2_ICON END, "
                                           "%2_TYP_DOK = %3, %2_KATAL = 'T' WHERE %2_ID = %4")
                                .arg(table, p, Lit(UnionFlags(oldH.flags, newH.flags)),
                                     QString::number(newId)),
                            &m_lastError))
        return Fail(flagFailure, Vey::MB_ICONINFORMATION);

    // Take an old group of basic form 10 with forms 11 and 12, where 11 is replaced by a heading
    // of another group. While 12 has links, 10 and 12 keep their flags; if neither 10 nor 12 has
    // any, all three are cleared. Within a single group the clearing is skipped, as it would undo
    // flags just set on unused forms.
    if (formal) {
        // The other forms of the new group share the catalogue flags.
        QList<QPair<int, QString>> forms;
        if (!AuthoritySql::IntTexts(m_connection,
                                    QStringLiteral("SELECT HOS_ID, COALESCE(HOS_TYP_DOK, '') FROM HASLA_OS WHERE HOS_NUM_GR = %1 "
                                                   "AND HOS_ID <> %1")
                                        .arg(newH.group),
                                    forms, &m_lastError))
            return Fail(flagFailure, Vey::MB_ICONINFORMATION);
        // Each form adds the old heading's flags to its own; newId was already written above. When
        // both headings share a group, oldId is among these forms unless it is the basic one, and
        // gets its catalogue flags back.
        for (const auto& f : forms)
            if (f.first != newId &&
                !AuthoritySql::Exec(m_connection,
                                    QStringLiteral("UPDATE HASLA_OS SET HOS_KATAL = 'T', HOS_TYP_DOK = %1 WHERE HOS_ID = %2")
                                        .arg(Lit(UnionFlags(oldH.flags, f.second)), QString::number(f.first)),
                                    &m_lastError))
                return Fail(flagFailure, Vey::MB_ICONINFORMATION);
        // The other forms of the old group that no description uses any more lose theirs; a form still
        // in use keeps its flags. The basic form goes out of the catalogue too once no form of its group
        // is used: it would be listed with no description.
        if (oldH.group != newH.group &&
            !AuthoritySql::Exec(m_connection,
                                QStringLiteral("UPDATE HASLA_OS SET HOS_TYP_DOK = '100000000', HOS_KATAL = 'F' WHERE HOS_NUM_GR = %1 "
                                               "AND NOT EXISTS (SELECT 1 FROM WYST_HOS WHERE WST_HOS_ID = HOS_ID) AND (HOS_ID <> %1 OR "
                                               "NOT EXISTS (SELECT 1 FROM WYST_HOS WHERE WST_HOS_NUM_GR = %1))")
                                    .arg(oldH.group),
                                &m_lastError))
            return Fail(flagFailure, Vey::MB_ICONINFORMATION);
    } else {
        // Every form of the new heading (its rejected forms) is listed with it, as a save of a
        // description marks them; the rejected forms of the old one, which no description reaches any
        // more, are not.
        if (!AuthoritySql::Exec(m_connection,
                                QStringLiteral("UPDATE SLOWA_KL SET SKL_KATAL = 'T', SKL_TYP_DOK = %1 WHERE SKL_WLASC = %2 AND SKL_ID <> %2")
                                    .arg(Lit(UnionFlags(oldH.flags, newH.flags)), QString::number(newId)),
                                &m_lastError) ||
            !AuthoritySql::Exec(m_connection,
                                QStringLiteral("UPDATE SLOWA_KL SET SKL_KATAL = 'F', SKL_TYP_DOK = '100000000' WHERE SKL_WLASC = %1 "
                                               "AND SKL_ID <> %1")
                                    .arg(QString::number(oldId)),
                                &m_lastError))
            return Fail(flagFailure, Vey::MB_ICONINFORMATION);
    }

    // RewriteTexts has already recorded its message through Fail, so a bare false is enough.
    if (!RewriteTexts(formal, described, oldId, newId, newH.text))
        return false;
    if (!tx.Commit()) {
        m_lastError = tx.Error();
        return Fail(QStringLiteral("Błąd zakończenia transakcji"), Vey::MB_ICONERROR);
    }
    // Set only after the commit succeeded, so true means the change is stored.
    if (replaced)
        *replaced = true;
    return true;
}
