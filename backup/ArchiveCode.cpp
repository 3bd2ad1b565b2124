#include "ArchiveCode.h"

#include <QRegularExpression>
#include <QSet>

namespace ArchiveCode {

namespace {

// The kinds whose every entry must be the reference's own, word for word.
const QStringList& CodeKinds()
{
    static const QStringList kinds = {
        QStringLiteral("FUNCTION"), QStringLiteral("PROCEDURE"), QStringLiteral("AGGREGATE"), QStringLiteral("TRIGGER"),
        QStringLiteral("RULE"), QStringLiteral("VIEW"), QStringLiteral("MATERIALIZED VIEW"),
        QStringLiteral("MATERIALIZED VIEW DATA"), QStringLiteral("DEFAULT"), QStringLiteral("CHECK CONSTRAINT"),
        QStringLiteral("DOMAIN"), QStringLiteral("TYPE"), QStringLiteral("POLICY"), QStringLiteral("EVENT TRIGGER"),
        QStringLiteral("OPERATOR"), QStringLiteral("CAST"), QStringLiteral("PROCEDURAL LANGUAGE"),
    };
    return kinds;
}

// The lines of a table's definition that hold an expression (a default, a check, a generated column).
bool HoldsExpression(const QString& line)
{
    static const QRegularExpression code(QStringLiteral("\\b(DEFAULT|CHECK|GENERATED|EXCLUDE)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression identity(QStringLiteral("\\bGENERATED\\s+(ALWAYS|BY\\s+DEFAULT)\\s+AS\\s+IDENTITY\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString rest = line;
    rest.remove(identity);
    return code.match(rest).hasMatch();
}

QString Normalized(QString line)
{
    line = line.trimmed();
    if (line.endsWith(QLatin1Char(',')))
        line.chop(1);
    return line;
}

// A table of the archive: one CREATE TABLE whose every line with an expression the reference's table of
// that name has too (an archive of an older version lacks columns, never differs in one).
bool TableFits(const QString& text, const QString& reference)
{
    if (!text.startsWith(QLatin1String("CREATE TABLE ")) || text.count(QLatin1Char(';')) != 1 || !text.endsWith(QLatin1Char(';')))
        return false;
    QSet<QString> known;
    for (const QString& line : reference.split(QLatin1Char('\n')))
        known.insert(Normalized(line));
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (HoldsExpression(line) && !known.contains(Normalized(line)))
            return false;
    return true;
}

} // namespace

QHash<QString, QString> Entries(const QString& schemaSql)
{
    static const QRegularExpression header(QStringLiteral("^-- (?:Data for )?Name: (.*); Type: (.*); Schema: (.*); Owner: .*$"));
    QHash<QString, QString> out;
    const QStringList lines = schemaSql.split(QLatin1Char('\n'));
    QString key;
    QStringList body;
    auto close = [&] {
        if (key.isEmpty())
            return;
        // Lines the restore program writes between entries: its own settings, the frame of the next header.
        while (!body.isEmpty()) {
            const QString last = body.last().trimmed();
            if (last.isEmpty() || last == QLatin1String("--") || last == QLatin1String("SET default_tablespace = '';") ||
                last == QLatin1String("SET default_table_access_method = heap;") || last.startsWith(QLatin1String("\\unrestrict ")) ||
                last == QLatin1String("-- PostgreSQL database dump complete"))
                body.removeLast();
            else
                break;
        }
        while (!body.isEmpty() && (body.first().trimmed().isEmpty() || body.first() == QLatin1String("--")))
            body.removeFirst();
        QString& text = out[key];
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += body.join(QLatin1Char('\n'));
        key.clear();
        body.clear();
    };
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = header.match(line);
        if (m.hasMatch()) {
            close();
            key = m.captured(2) + QLatin1Char('|') + m.captured(3) + QLatin1Char('|') + m.captured(1);
            continue;
        }
        if (!key.isEmpty())
            body << line;
    }
    close();
    return out;
}

QStringList Foreign(const QHash<QString, QString>& archive, const QHash<QString, QString>& reference)
{
    QStringList out;
    for (auto it = archive.cbegin(); it != archive.cend(); ++it) {
        const QString kind = it.key().section(QLatin1Char('|'), 0, 0);
        const QString name = it.key().section(QLatin1Char('|'), 1, 1) + QLatin1Char('.') + it.key().section(QLatin1Char('|'), 2);
        const auto ref = reference.constFind(it.key());
        if (ref != reference.cend() && ref.value() == it.value())
            continue;
        if (CodeKinds().contains(kind))
            out << kind + QLatin1Char(' ') + name;
        else if (kind == QLatin1String("TABLE") && !TableFits(it.value(), ref == reference.cend() ? QString() : ref.value()))
            out << kind + QLatin1Char(' ') + name;
    }
    out.sort();
    return out;
}

QString CodeObjectsSql()
{
    // Objects of the server's catalogue and of extensions are left out; the rest is named as the session
    // names it (so both databases must be read with the same search path), each with a digest of its
    // definition.
    return QStringLiteral(
        "WITH ext AS (SELECT classid, objid FROM pg_catalog.pg_depend WHERE deptype OPERATOR(pg_catalog.=) 'e'), "
        "own AS (SELECT oid FROM pg_catalog.pg_namespace WHERE nspname OPERATOR(pg_catalog.<>) ALL "
        "(ARRAY['pg_catalog', 'information_schema', 'pg_toast']::pg_catalog.name[]) AND nspname::pg_catalog.text NOT LIKE 'pg\\_temp\\_%' "
        "AND nspname::pg_catalog.text NOT LIKE 'pg\\_toast\\_temp\\_%'), "
        "code (kind, name, def) AS ("
        "SELECT 'function', p.oid::pg_catalog.regprocedure::pg_catalog.text, p.prokind::pg_catalog.text || "
        "CASE WHEN p.prokind OPERATOR(pg_catalog.=) 'a' THEN '' ELSE pg_catalog.pg_get_functiondef(p.oid) END "
        "FROM pg_catalog.pg_proc p WHERE p.pronamespace IN (SELECT oid FROM own) AND (p.tableoid, p.oid) NOT IN (SELECT * FROM ext) "
        "UNION ALL SELECT 'trigger', t.tgrelid::pg_catalog.regclass::pg_catalog.text || ' ' || t.tgname::pg_catalog.text, "
        "pg_catalog.pg_get_triggerdef(t.oid) FROM pg_catalog.pg_trigger t WHERE NOT t.tgisinternal "
        "UNION ALL SELECT 'rule', r.ev_class::pg_catalog.regclass::pg_catalog.text || ' ' || r.rulename::pg_catalog.text, "
        "pg_catalog.pg_get_ruledef(r.oid) FROM pg_catalog.pg_rewrite r JOIN pg_catalog.pg_class c ON c.oid OPERATOR(pg_catalog.=) r.ev_class "
        "WHERE c.relnamespace IN (SELECT oid FROM own) AND r.rulename OPERATOR(pg_catalog.<>) '_RETURN' "
        "UNION ALL SELECT 'view', c.oid::pg_catalog.regclass::pg_catalog.text, c.relkind::pg_catalog.text || pg_catalog.pg_get_viewdef(c.oid) "
        "FROM pg_catalog.pg_class c WHERE c.relkind IN ('v', 'm') AND c.relnamespace IN (SELECT oid FROM own) "
        "AND (c.tableoid, c.oid) NOT IN (SELECT * FROM ext) "
        "UNION ALL SELECT 'default', d.adrelid::pg_catalog.regclass::pg_catalog.text || '.' || a.attname::pg_catalog.text, "
        "a.attgenerated::pg_catalog.text || pg_catalog.pg_get_expr(d.adbin, d.adrelid) FROM pg_catalog.pg_attrdef d "
        "JOIN pg_catalog.pg_attribute a ON a.attrelid OPERATOR(pg_catalog.=) d.adrelid AND a.attnum OPERATOR(pg_catalog.=) d.adnum "
        "JOIN pg_catalog.pg_class c ON c.oid OPERATOR(pg_catalog.=) d.adrelid WHERE c.relnamespace IN (SELECT oid FROM own) "
        "UNION ALL SELECT 'constraint', CASE WHEN n.conrelid OPERATOR(pg_catalog.<>) 0 THEN n.conrelid::pg_catalog.regclass::pg_catalog.text "
        "ELSE n.contypid::pg_catalog.regtype::pg_catalog.text END || ' ' || n.conname::pg_catalog.text, pg_catalog.pg_get_constraintdef(n.oid) "
        "FROM pg_catalog.pg_constraint n WHERE n.contype IN ('c', 'x', 't') AND n.connamespace IN (SELECT oid FROM own) "
        "AND (n.tableoid, n.oid) NOT IN (SELECT * FROM ext) "
        "UNION ALL SELECT 'index', i.indexrelid::pg_catalog.regclass::pg_catalog.text, pg_catalog.pg_get_indexdef(i.indexrelid) "
        "FROM pg_catalog.pg_index i JOIN pg_catalog.pg_class c ON c.oid OPERATOR(pg_catalog.=) i.indexrelid "
        "WHERE (i.indexprs IS NOT NULL OR i.indpred IS NOT NULL) AND c.relnamespace IN (SELECT oid FROM own) "
        "UNION ALL SELECT 'policy', polname::pg_catalog.text, '' FROM pg_catalog.pg_policy "
        "UNION ALL SELECT 'event trigger', evtname::pg_catalog.text, '' FROM pg_catalog.pg_event_trigger "
        "UNION ALL SELECT 'operator', o.oid::pg_catalog.regoperator::pg_catalog.text, '' FROM pg_catalog.pg_operator o "
        "WHERE o.oprnamespace IN (SELECT oid FROM own) AND (o.tableoid, o.oid) NOT IN (SELECT * FROM ext) "
        "UNION ALL SELECT 'cast', k.castsource::pg_catalog.regtype::pg_catalog.text || ' ' || k.casttarget::pg_catalog.regtype::pg_catalog.text, "
        "'' FROM pg_catalog.pg_cast k WHERE k.oid OPERATOR(pg_catalog.>=) 16384 AND (k.tableoid, k.oid) NOT IN (SELECT * FROM ext) "
        "UNION ALL SELECT 'conversion', v.conname::pg_catalog.text, '' FROM pg_catalog.pg_conversion v "
        "WHERE v.connamespace IN (SELECT oid FROM own) "
        "UNION ALL SELECT 'type', t.oid::pg_catalog.regtype::pg_catalog.text, t.typtype::pg_catalog.text FROM pg_catalog.pg_type t "
        "WHERE t.typtype IN ('b', 'r', 'm') AND t.typcategory OPERATOR(pg_catalog.<>) 'A' AND t.typnamespace IN (SELECT oid FROM own) AND (t.tableoid, t.oid) NOT IN (SELECT * FROM ext) "
        "UNION ALL SELECT 'language', l.lanname::pg_catalog.text, '' FROM pg_catalog.pg_language l WHERE l.oid OPERATOR(pg_catalog.>=) 16384 "
        "AND (l.tableoid, l.oid) NOT IN (SELECT * FROM ext) "
        "UNION ALL SELECT 'statistics', s.stxname::pg_catalog.text, '' FROM pg_catalog.pg_statistic_ext s WHERE s.stxexprs IS NOT NULL "
        "UNION ALL SELECT 'publication', pubname::pg_catalog.text, '' FROM pg_catalog.pg_publication) "
        "SELECT kind || ' ' || name || ' ' || pg_catalog.md5(def) FROM code ORDER BY 1");
}

} // namespace ArchiveCode
