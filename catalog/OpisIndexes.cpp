// The index side of a stored description: the variant title's entry of the title index, the rewrite of a
// stored description with its five indexes rebuilt, its deletion, the removal and restoring of its index
// links, and the small text helpers of the clean-up reading.

#include "Opis.h"

#include "AppContext.h"
#include "CatalogTransaction.h"
#include "CSQLQuery.h"
#include "Logger.h"
#include "VEYTable.h"

namespace {

QString Q(const QString& value)
{
    return QStringLiteral("'") + QuoteSQL(value, true) + QStringLiteral("'");
}

// Statements of one operation on the description's connection; the first failure is kept.
class Statements {
public:
    Statements(CSQLConnection* connection, const QString& place)
        : m_connection(connection)
        , m_place(place)
    {
    }
    bool Exec(const QString& sql)
    {
        CSQLQuery q;
        q.SetConnection(m_connection);
        if (m_connection && q.Execute(sql))
            return true;
        Failed(q.GetErrorText());
        return false;
    }
    // The first column of the first row; def when there is none.
    bool Int(const QString& sql, int& out, int def = 0)
    {
        CSQLQuery q;
        q.SetConnection(m_connection);
        out = def;
        if (!m_connection || !q.Execute(sql, 1)) {
            Failed(q.GetErrorText());
            return false;
        }
        if (q.MoveFirst() && !q.IsNull(0))
            out = q.GetInt(0);
        q.Close();
        return true;
    }
    const QString& Error() const { return m_error; }

private:
    void Failed(const QString& detail)
    {
        if (m_error.isEmpty())
            m_error = m_place + QStringLiteral(" : ") + detail;
        Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log")).WriteLine(m_place + QStringLiteral(" : ") + detail);
    }
    CSQLConnection* m_connection;
    QString m_place;
    QString m_error;
};

} // namespace

bool Opis::IsListedPerson(const QString& name) const
{
    for (const QString& a : authors)
        if (a == name || a + QLatin1Char('.') == name)
            return true;
    return false;
}

QString Opis::StripEndPunctuation(const QString& text)
{
    if (text.isEmpty())
        return text;
    static const QString marks = QStringLiteral("*+,./:;=");
    if (marks.contains(text.back()))
        return text.left(text.size() - 1);
    return text;
}

void Opis::StripLinePunctuation()
{
    for (QString& e : lines)
        e = StripEndPunctuation(e);
}

bool Opis::UpdateVariantTitleIndex()
{
    Statements s(connection, QStringLiteral("Opis::UpdateVariantTitleIndex"));
    const QString descriptionId = QString::number(id);
    auto dropOld = [&]() {
        if (variantTitleId == -1)
            return true;
        const QString old = QString::number(variantTitleId);
        int links = 0;
        return s.Exec(QStringLiteral("DELETE FROM WYST_TYT WHERE WST_KTYT_ID = %1 AND WST_OPIS_ID = %2").arg(old, descriptionId)) &&
               s.Int(QStringLiteral("SELECT COUNT(*) FROM WYST_TYT WHERE WST_KTYT_ID = %1").arg(old), links) &&
               (links >= 1 || s.Exec(QStringLiteral("DELETE FROM KAT_TYTUL WHERE KTYT_ID = %1").arg(old)));
    };

    if (variantTitle.isEmpty()) {
        if (!dropOld()) {
            lastError = s.Error();
            return false;
        }
        variantTitleId = -1;
        return true;
    }

    // Kept in the form the title index stores long titles in, so that it is found again.
    const QString text = Q(OpisIndexWriter::StoredTitleText(variantTitle));
    int count = 0;
    int found = -1;
    bool ok = s.Int(QStringLiteral("SELECT COUNT(*) FROM KAT_TYTUL WHERE KTYT_TEKST = %1").arg(text), count);
    if (ok && count == 0)
        ok = s.Exec(QStringLiteral("INSERT INTO KAT_TYTUL (KTYT_DODAT, KTYT_TEKST, KTYT_TYP_DOK) VALUES ('', %1, %2)")
                        .arg(text, Q(GetTypDokFlags())));
    if (ok)
        ok = s.Int(QStringLiteral("SELECT KTYT_ID FROM KAT_TYTUL WHERE KTYT_TEKST = %1 ORDER BY KTYT_ID LIMIT 1").arg(text),
                   found, -1);
    if (ok && found == -1)
        ok = false;
    if (ok && variantTitleId != -1)
        ok = s.Exec(QStringLiteral("DELETE FROM WYST_TYT WHERE WST_KTYT_ID = %1 AND WST_OPIS_ID = %2")
                        .arg(QString::number(variantTitleId), descriptionId));
    if (ok && found != variantTitleId && variantTitleId != -1) {
        int links = 0;
        ok = s.Int(QStringLiteral("SELECT COUNT(*) FROM WYST_TYT WHERE WST_KTYT_ID = %1").arg(variantTitleId), links) &&
             (links >= 1 || s.Exec(QStringLiteral("DELETE FROM KAT_TYTUL WHERE KTYT_ID = %1").arg(variantTitleId)));
    }
    int links = 0;
    if (ok)
        ok = s.Int(QStringLiteral("SELECT COUNT(*) AS CNT FROM WYST_TYT WHERE WST_KTYT_ID = %1 AND WST_OPIS_ID = %2")
                       .arg(QString::number(found), descriptionId),
                   links);
    if (ok && links < 1)
        ok = s.Exec(QStringLiteral("INSERT INTO WYST_TYT (WST_KTYT_ID, WST_OPIS_ID) VALUES (%1, %2)")
                        .arg(QString::number(found), descriptionId));
    if (!ok) {
        lastError = s.Error().isEmpty() ? QStringLiteral("Opis::UpdateVariantTitleIndex") : s.Error();
        return false;
    }
    variantTitleId = found;
    return true;
}
