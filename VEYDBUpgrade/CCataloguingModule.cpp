#include "CCataloguingModule.h"

#include "db/SqlStatement.h"

struct CCataloguingModule::HeadingTable {
    const char* table;    // hasla_os / slowa_kl
    const char* id;       // hos_id / skl_id
    const char* group;    // hos_num_gr, or nullptr
    const char* prefix;   // hos_dodat / skl_dodat
    const char* text;     // hos_tekst / skl_tekst
    const char* links;    // wyst_hos / wyst_skl
    const char* linkId;   // wst_hos_id / wst_skl_id
    const char* linkGroup; // wst_hos_num_gr, or nullptr
};

HeadingSplit CCataloguingModule::SplitHeading(const QString& combined, bool codePage)
{
    HeadingSplit out;
    bool letterSeen = false;
    for (const QChar ch : combined) {
        const char16_t u = ch.unicode();
        const bool ascii = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        const bool letter = ascii || (codePage && u >= 128);
        if (letter) {
            out.text += ch;
            letterSeen = true;
        } else if (!letterSeen && out.prefix.size() < 10) {
            out.prefix += ch;
        } else {
            out.text += ch;
        }
    }
    return out;
}

bool CCataloguingModule::Run(const QString& sql)
{
    const bool ok = m_query.Execute(sql);
    m_query.Close();
    return ok;
}

QString CCataloguingModule::RewriteHeadingId(const QString& recordText, bool subject, int from, int to)
{
    const QString fromText = QString::number(from);
    const QString toText = QString::number(to);
    QStringList fields = recordText.split(QStringLiteral("\r\n"));
    for (QString& field : fields) {
        if (field.size() < 6)
            continue;
        const QStringView tag = QStringView(field).left(3);
        // The subfield that holds the heading's number: $a of 100 and 700, $x of 501, $a of 650.
        QChar code;
        if (subject && tag == u"650")
            code = QLatin1Char('a');
        else if (!subject && (tag == u"100" || tag == u"700"))
            code = QLatin1Char('a');
        else if (!subject && tag == u"501")
            code = QLatin1Char('x');
        if (code.isNull())
            continue;
        // The first subfield follows the tag and the two indicators; each further one follows a CR.
        QStringList subfields = field.mid(5).split(QLatin1Char('\r'));
        bool changed = false;
        for (QString& sub : subfields) {
            if (sub.size() > 1 && sub.at(0) == code && QStringView(sub).mid(1) == fromText) {
                sub = code + toText;
                changed = true;
            }
        }
        if (changed)
            field = field.left(5) + subfields.join(QLatin1Char('\r'));
    }
    return fields.join(QStringLiteral("\r\n"));
}

bool CCataloguingModule::RewriteRecordTexts(bool subject, int from, int to, int& rewritten)
{
    rewritten = 0;
    bool ok = false;
    const QString pattern = QStringLiteral("%1%2(\\r|$)").arg(subject ? QStringLiteral("a") : QStringLiteral("[ax]"),
                                                              QString::number(from));
    const QList<QStringList> rows =
        SelectRows(QStringLiteral("SELECT OPIS_ID, OPIS_DANE FROM OPIS WHERE OPIS_DANE ~ %1 ORDER BY OPIS_ID").arg(Sql::QuoteLiteral(pattern)),
                   &ok);
    if (!ok)
        return false;
    for (const QStringList& row : rows) {
        const QString text = row.value(1);
        const QString changed = RewriteHeadingId(text, subject, from, to);
        if (changed == text)
            continue;
        if (!Run(QStringLiteral("UPDATE OPIS SET OPIS_DANE = %1 WHERE OPIS_ID = %2").arg(Sql::QuoteLiteral(changed), row.value(0))))
            return false;
        ++rewritten;
    }
    return true;
}

void CCataloguingModule::MergeHeadings(const HeadingTable& t)
{
    const QString combined = QStringLiteral("%1 || %2").arg(QLatin1String(t.prefix), QLatin1String(t.text));
    const QList<QStringList> groups =
        SelectRows(QStringLiteral("SELECT %1 AS haslo, count(%1) AS ile FROM %2 GROUP BY %1 HAVING count(%1) > 1")
                       .arg(combined, QLatin1String(t.table)));
    for (const QStringList& g : groups) {
        const QString text = g.value(0);
        const HeadingSplit ascii = SplitHeading(text, false);
        const HeadingSplit cp = SplitHeading(text, true);
        const QString columns = t.group ? QStringLiteral("%1, %2").arg(QLatin1String(t.id), QLatin1String(t.group))
                                        : QLatin1String(t.id);
        // The rows of the combined text, whatever split they are stored under: a heading that begins with a
        // national letter ('Żeromski Stefan') is stored under the code-page split, one that an old
        // conversion wrote under the ASCII split, and both are the same heading.
        const QList<QStringList> rows = SelectRows(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4 ORDER BY %5")
                                                       .arg(columns, QLatin1String(t.table), combined, Sql::QuoteLiteral(text),
                                                            QLatin1String(t.id)));
        if (!rows.isEmpty()) {
            const QString keepId = QString::number(rows.first().value(0).toInt());
            const QString keepGroup = t.group ? QString::number(rows.first().value(1).toInt()) : QString();
            for (int i = 1; i < rows.size(); ++i) {
                const QString otherId = QString::number(rows[i].value(0).toInt());
                QString set = QStringLiteral("%1 = %2").arg(QLatin1String(t.linkId), keepId);
                if (t.linkGroup)
                    set += QStringLiteral(", %1 = %2").arg(QLatin1String(t.linkGroup), keepGroup);
                // The record texts name their headings by number: they name the kept heading first. A
                // description linked to both headings keeps one link: the second would only be a
                // duplicate that the unique link index refuses later. The merge goes on whatever happens,
                // but a heading whose record texts or links could not be moved keeps them and stays:
                // nothing is deleted that was not carried over.
                const bool subject = t.group == nullptr;
                int rewritten = 0;
                if (!RewriteRecordTexts(subject, otherId.toInt(), keepId.toInt(), rewritten)) {
                    Log(QStringLiteral("Nie połączono powtórzonego hasła '%1' (%2): nie udało się zmienić opisów, które "
                                       "wskazują %3 %4.")
                            .arg(text, QLatin1String(t.table), QLatin1String(t.id), otherId));
                    continue;
                }
                if (!Run(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = %4 AND NOT EXISTS (SELECT 1 FROM %1 x WHERE x.%3 = %5 "
                                        "AND x.wst_opis_id = %1.wst_opis_id)")
                             .arg(QLatin1String(t.links), set, QLatin1String(t.linkId), otherId, keepId)) ||
                    !Run(QStringLiteral("DELETE FROM %1 WHERE %2 = %3").arg(QLatin1String(t.links), QLatin1String(t.linkId), otherId)))
                    continue;
                if (Run(QStringLiteral("DELETE FROM %1 WHERE %2 = %3").arg(QLatin1String(t.table), QLatin1String(t.id), otherId))) {
                    Log(QStringLiteral("Połączono powtórzone hasło '%1' (%2): %3 %4 w %3 %5")
                            .arg(text, QLatin1String(t.table), QLatin1String(t.id), otherId, keepId));
                    if (rewritten > 0)
                        Log(QStringLiteral("Opisy wskazujące %1 %2 wskazują teraz %1 %3: %4.")
                                .arg(QLatin1String(t.id), otherId, keepId, QString::number(rewritten)));
                }
            }
        }
        if (ascii.prefix != cp.prefix) {
            Run(QStringLiteral("UPDATE %1 SET %2 = %3, %4 = %5 WHERE %2 = %6")
                    .arg(QLatin1String(t.table), QLatin1String(t.text), Sql::QuoteLiteral(cp.text), QLatin1String(t.prefix),
                         Sql::QuoteLiteral(cp.prefix), Sql::QuoteLiteral(ascii.text)));
        }
    }
}

void CCataloguingModule::MergePersonalHeadings()
{
    static const HeadingTable t{"hasla_os", "hos_id", "hos_num_gr", "hos_dodat", "hos_tekst",
                                "wyst_hos", "wst_hos_id", "wst_hos_num_gr"};
    MergeHeadings(t);
}

void CCataloguingModule::MergeSubjectHeadings()
{
    static const HeadingTable t{"slowa_kl", "skl_id", nullptr, "skl_dodat", "skl_tekst",
                                "wyst_skl", "wst_skl_id", nullptr};
    MergeHeadings(t);
}

bool CCataloguingModule::Upgrade101to102()
{
    if (!CreateUniqueIndex(QStringLiteral("IX_RKS_TEKST"), QStringLiteral("RODZ_KS"), QStringLiteral("RKS_ID"), {QStringLiteral("RKS_TEKST")}))
        return false;

    struct View {
        const char* name;
        const char* body;
    };
    static const View views[] = {
        {"OPIS_WST_HOS", "CREATE VIEW OPIS_WST_HOS AS\n"
                         "SELECT o.OPIS_ID, w.WST_OPIS_ID, w.WST_HOS_ID, o.OPIS_AUTOR\n"
                         "  FROM OPIS o\n"
                         "  JOIN WYST_HOS w ON w.WST_OPIS_ID = o.OPIS_ID"},
        {"O_A", "CREATE VIEW O_A AS\n"
                "SELECT HOS_DODAT AS pre, HOS_TEKST AS txt, HOS_TYP_DOK AS typ, HOS_NUM_GR AS id FROM HASLA_OS"},
        {"O_P", "CREATE VIEW O_P AS\n"
                "SELECT SKL_DODAT AS pre, SKL_TEKST AS txt, SKL_TYP_DOK AS typ, SKL_WLASC AS id FROM SLOWA_KL"},
    };
    for (const View& v : views) {
        Run(QStringLiteral("DROP VIEW IF EXISTS %1").arg(QLatin1String(v.name)));
        if (!Run(QString::fromUtf8(v.body)))
            return false;
    }

    // Headings that still share a key after the merge (spelt in another letter case) are logged and keep
    // their index from being built.
    MergePersonalHeadings();
    CreateUniqueIndex(QStringLiteral("IX_UNIQUE_HASLO_OS"), QStringLiteral("HASLA_OS"), QStringLiteral("HOS_ID"),
                      {QStringLiteral("HOS_DODAT"), QStringLiteral("HOS_TEKST")});
    MergeSubjectHeadings();
    return CreateUniqueIndex(QStringLiteral("IX_UNIQUE_HASLO_PRZED"), QStringLiteral("SLOWA_KL"), QStringLiteral("SKL_ID"),
                             {QStringLiteral("SKL_DODAT"), QStringLiteral("SKL_TEKST")});
}
