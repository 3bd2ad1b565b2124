#include "ArchiveCode.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace ArchiveCode {

namespace {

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

// The name of a column line of a table's definition ("    name type ..."), empty for any other line.
QString ColumnName(const QString& line)
{
    static const QRegularExpression column(QStringLiteral("^    (\\w+|\"[^\"]+\") \\S"));
    const QRegularExpressionMatch m = column.match(line);
    return m.hasMatch() && m.captured(1) != QLatin1String("CONSTRAINT") ? m.captured(1) : QString();
}

// A column's line as pg_dump writes it, of a type and nothing more: "    name type[ NOT NULL][,]", the type
// one of the server's own (words of its built-in types, a length or precision, an array) or a type of a
// schema ("public.vc10"). Anything else on the line (a constraint, a comment, a parenthesis that ends the
// column list and goes on with the table's own clauses) is not a column of an older version.
bool PlainColumn(const QString& line)
{
    static const QString word = QStringLiteral(
        "(?:bigint|bit|boolean|bytea|char|character|date|double|inet|integer|interval|json|jsonb|money|numeric|oid|precision|real|smallint|text|"
        "time|timestamp|tsvector|uuid|varchar|varying|with|without|xml|zone)");
    static const QRegularExpression plain(
        QStringLiteral("^    (?:\\w+|\"[^\"]+\") (?:[a-z_]\\w*\\.(?:[a-z_]\\w*|\"[^\"]+\")|%1(?: %1)*(?:\\(\\d+(?:,\\d+)?\\))?(?: %1)*)"
                       "(?:\\[\\])*(?: NOT NULL)?,?$")
            .arg(word));
    return plain.match(line).hasMatch();
}

// A table of the archive: one CREATE TABLE of a table the reference has, whose every line is the
// reference's own, but for columns of an older version (a column the reference has, of another type,
// with no expression). Storage parameters, another access method, inheritance or partitions of its
// own are not the schema's.
bool TableFits(const QString& text, const QString& reference)
{
    if (reference.isEmpty() || !text.startsWith(QLatin1String("CREATE TABLE ")) || text.count(QLatin1Char(';')) != 1 ||
        !text.endsWith(QLatin1Char(';')))
        return false;
    QSet<QString> known, columns;
    for (const QString& line : reference.split(QLatin1Char('\n'))) {
        known.insert(Normalized(line));
        columns.insert(ColumnName(line));
    }
    columns.remove(QString());
    static const QRegularExpression collation(QStringLiteral("\\bCOLLATE\\b"), QRegularExpression::CaseInsensitiveOption);
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (known.contains(Normalized(line)))
            continue;
        if (columns.contains(ColumnName(line)) && PlainColumn(line) && !HoldsExpression(line) && !line.contains(collation))
            continue;
        return false;
    }
    return true;
}

// An entry's statement as text, its line ends as the server keeps them in a function's body (a script
// loaded with CR LF and the same script loaded with LF make the same database), without its last line end.
QString Text(const QByteArray& statement)
{
    QString text = QString::fromUtf8(statement);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

bool SameStatement(const QByteArray& a, bool aNull, const QByteArray& b, bool bNull)
{
    // pg_restore runs a statement up to its first NUL: a statement with one is never pg_dump's.
    return aNull == bNull && !a.contains('\0') && !b.contains('\0') && Text(a) == Text(b) &&
           a.endsWith('\n') == b.endsWith('\n');
}

// Everything but the definition as the reference's: the entry is the reference's own.
bool SameBesideDefinition(const ArchiveToc::Entry& e, const ArchiveToc::Entry& ref)
{
    return e.hasData == ref.hasData && SameStatement(e.drop, e.dropNull, ref.drop, ref.dropNull) &&
           SameStatement(e.copy, e.copyNull, ref.copy, ref.copyNull) && e.tablespace == ref.tablespace &&
           e.tablespaceNull == ref.tablespaceNull && e.tableam == ref.tableam && e.tableamNull == ref.tableamNull;
}

// An entry by kind, schema and name, as the table of contents has them.
struct Key {
    QString kind, schema, name;
    bool operator==(const Key& other) const { return kind == other.kind && schema == other.schema && name == other.name; }
};
size_t qHash(const Key& key, size_t seed = 0)
{
    return qHashMulti(seed, key.kind, key.schema, key.name);
}
Key KeyOf(const ArchiveToc::Entry& e)
{
    return Key{e.kind, e.schema, e.name};
}

bool IsKind(const ArchiveToc::Entry& e, const char* kind)
{
    return e.kind == QLatin1String(kind);
}

// The settings pg_restore reads from the archive before anything else, whatever it is told to restore.
bool IsSetting(const ArchiveToc::Entry& e)
{
    return IsKind(e, "ENCODING") || IsKind(e, "STDSTRINGS") || IsKind(e, "SEARCHPATH");
}

// What pg_restore never runs into an existing database with the restore's options (no --create, no
// rights): the database's own entries, and rights of any kind.
bool NeverRestored(const ArchiveToc::Entry& e)
{
    if (IsKind(e, "DATABASE") || IsKind(e, "DATABASE PROPERTIES") || IsKind(e, "ACL") || IsKind(e, "ACL LANGUAGE") ||
        IsKind(e, "DEFAULT ACL"))
        return true;
    return (IsKind(e, "COMMENT") || IsKind(e, "SECURITY LABEL")) && e.name.startsWith(QLatin1String("DATABASE "));
}

// The consistency check's own extension and its comment, which the restore leaves out.
bool ConsistencyCheck(const ArchiveToc::Entry& e)
{
    return e.schema.isEmpty() && ((IsKind(e, "EXTENSION") && e.name == QLatin1String("amcheck")) ||
                                  (IsKind(e, "COMMENT") && e.name == QLatin1String("EXTENSION amcheck")));
}

// Nothing but the definition: no rows, no drop or copy statement, no tablespace or access method.
bool DefinitionOnly(const ArchiveToc::Entry& e)
{
    return !e.hasData && e.drop.isEmpty() && e.copy.isEmpty() && e.tablespace.isEmpty() && e.tableam.isEmpty();
}

// A sequence's value: the plain setting of its own sequence's value that pg_dump writes.
bool OwnValue(const ArchiveToc::Entry& e)
{
    static const QRegularExpression setval(QStringLiteral("^SELECT pg_catalog\\.setval\\('([^']+)', [0-9]+, (?:true|false)\\);\n$"));
    const QRegularExpressionMatch m = setval.match(QString::fromUtf8(e.definition));
    const QString own = e.schema + QLatin1Char('.') + e.name;
    const QString quoted = e.schema + QStringLiteral(".\"%1\"").arg(e.name);
    return DefinitionOnly(e) && !e.definition.contains('\0') && m.hasMatch() && (m.captured(1) == own || m.captured(1) == quoted);
}

} // namespace

Checked Check(const QList<ArchiveToc::Entry>& archive, const QList<ArchiveToc::Entry>& reference)
{
    QMultiHash<Key, const ArchiveToc::Entry*> known;
    for (const ArchiveToc::Entry& e : reference)
        known.insert(KeyOf(e), &e);
    // The archive's own tables, for the copy statements of their rows (a table that does not pass is named
    // by itself), and its sequences, for their values.
    QMultiHash<Key, QString> tables;
    QSet<Key> sequences;
    Checked out;
    auto passes = [&](const ArchiveToc::Entry& e) {
        const QList<const ArchiveToc::Entry*> refs = known.values(KeyOf(e));
        for (const ArchiveToc::Entry* ref : refs)
            if (SameBesideDefinition(e, *ref) && SameStatement(e.definition, e.definitionNull, ref->definition, ref->definitionNull))
                return true;
        // A table of an older version of the schema.
        if (IsKind(e, "TABLE"))
            for (const ArchiveToc::Entry* ref : refs)
                if (SameBesideDefinition(e, *ref) && !e.definition.contains('\0') && e.definition.endsWith('\n') &&
                    TableFits(Text(e.definition), Text(ref->definition)))
                    return true;
        return false;
    };
    for (const ArchiveToc::Entry& e : archive) {
        if (IsKind(e, "TABLE"))
            tables.insert(KeyOf(e), Text(e.definition));
        if (IsKind(e, "SEQUENCE"))
            sequences.insert(KeyOf(e));
    }
    for (const ArchiveToc::Entry& e : archive) {
        bool ok = false;
        bool restored = true;
        if (IsSetting(e)) {
            // Set by pg_restore itself, listed or not: the reference's own settings.
            restored = false;
            ok = passes(e);
        } else if (NeverRestored(e) || ConsistencyCheck(e)) {
            restored = false;
            ok = true;
        } else if (IsKind(e, "TABLE DATA")) {
            // pg_restore runs the copy statement as it stands (any statements before the COPY included),
            // and the rows of an entry without one as statements; the definition runs before either.
            const QList<QString> definitions = tables.values(Key{QStringLiteral("TABLE"), e.schema, e.name});
            ok = e.hasData && e.definition.isEmpty() && e.drop.isEmpty() && e.tablespace.isEmpty() && e.tableam.isEmpty() &&
                 !definitions.isEmpty();
            for (const QString& table : definitions) {
                const QString expected = CopyStatement(table);
                ok = ok && !expected.isEmpty() && e.copy == expected.toUtf8();
            }
        } else if (IsKind(e, "SEQUENCE SET")) {
            ok = OwnValue(e) && sequences.contains(Key{QStringLiteral("SEQUENCE"), e.schema, e.name});
        } else {
            ok = passes(e);
        }
        if (!ok)
            out.refused << ArchiveToc::Named(e);
        else if (restored)
            out.restored << e.id;
    }
    out.refused.removeDuplicates();
    out.refused.sort();
    // An archive of the current version (all of the reference's tables, in the same words) lacks nothing
    // of the reference that a restore gives a database.
    QMultiHash<Key, const ArchiveToc::Entry*> held;
    for (const ArchiveToc::Entry& e : archive)
        held.insert(KeyOf(e), &e);
    bool current = true;
    for (const ArchiveToc::Entry& ref : reference) {
        if (!IsKind(ref, "TABLE"))
            continue;
        bool same = false;
        for (const ArchiveToc::Entry* e : held.values(KeyOf(ref)))
            same = same || SameStatement(e->definition, e->definitionNull, ref.definition, ref.definitionNull);
        current = current && same;
    }
    if (current)
        for (const ArchiveToc::Entry& ref : reference)
            if (!NeverRestored(ref) && !ConsistencyCheck(ref) && !held.contains(KeyOf(ref)))
                out.missing << ArchiveToc::Named(ref);
    // The settings, whatever the version: without one pg_restore runs every statement under a default of
    // its own instead (a backslash in a string taken as an escape, no search path but each entry's schema
    // before the catalogue's, SQL_ASCII), not as the reference's statements were written.
    for (const ArchiveToc::Entry& ref : reference)
        if (IsSetting(ref) && !held.contains(KeyOf(ref)))
            out.missing << ArchiveToc::Named(ref);
    out.missing.removeDuplicates();
    out.missing.sort();
    return out;
}

QStringList ChangedTables(const QList<ArchiveToc::Entry>& restored, const QList<ArchiveToc::Entry>& expected)
{
    auto definitions = [](const QList<ArchiveToc::Entry>& toc) {
        QMultiHash<Key, QString> out;
        for (const ArchiveToc::Entry& e : toc)
            if (IsKind(e, "TABLE") || IsKind(e, "SEQUENCE"))
                out.insert(KeyOf(e), e.definition.contains('\0') ? QStringLiteral("\0") : Text(e.definition));
        return out;
    };
    const QMultiHash<Key, QString> a = definitions(restored);
    const QMultiHash<Key, QString> b = definitions(expected);
    QStringList changed;
    for (const auto* side : {&a, &b}) {
        const QMultiHash<Key, QString>& other = side == &a ? b : a;
        for (auto it = side->cbegin(); it != side->cend(); ++it) {
            const QList<QString> there = other.values(it.key());
            if (there.size() != 1 || side->values(it.key()).size() != 1 || there.first() != it.value())
                changed << it.key().kind + QLatin1Char(' ') + it.key().schema + QLatin1Char('.') + it.key().name;
        }
    }
    changed.removeDuplicates();
    changed.sort();
    return changed;
}

QString CopyStatement(const QString& tableDefinition)
{
    static const QRegularExpression head(QStringLiteral("^CREATE TABLE (\\S+) \\($"));
    QStringList lines = tableDefinition.split(QLatin1Char('\n'));
    if (lines.isEmpty())
        return QString();
    const QRegularExpressionMatch m = head.match(lines.takeFirst());
    if (!m.hasMatch())
        return QString();
    static const QRegularExpression generated(QStringLiteral("\\bGENERATED\\s+ALWAYS\\s+AS\\s+\\("),
                                              QRegularExpression::CaseInsensitiveOption);
    QStringList columns;
    for (const QString& line : std::as_const(lines)) {
        if (line.startsWith(QLatin1Char(')')))
            break;
        const QString column = ColumnName(line);
        if (!column.isEmpty() && !generated.match(line).hasMatch())
            columns << column;
    }
    // pg_dump leaves the list out, not its place, for a table without columns.
    return QStringLiteral("COPY %1 %2 FROM stdin;\n")
        .arg(m.captured(1), columns.isEmpty() ? QString() : QLatin1Char('(') + columns.join(QStringLiteral(", ")) + QLatin1Char(')'));
}

QString CodeObjectsSql()
{
    // Everything outside the server's catalogue is listed, the extensions' members too (an extension's
    // member is a function like any other once the archive replaced it); each is named as the session
    // names it (so both databases must be read with the same search path), with a digest of its
    // definition, carriage returns left out (a script loaded with CR LF or LF makes the same database).
    // Rights name the object's owner "owner", whoever restores it.
    return QStringLiteral(
        "WITH own AS (SELECT oid FROM pg_catalog.pg_namespace WHERE nspname OPERATOR(pg_catalog.<>) ALL "
        "(ARRAY['pg_catalog', 'information_schema', 'pg_toast']::pg_catalog.name[]) AND nspname::pg_catalog.text NOT LIKE 'pg\\_temp\\_%' "
        "AND nspname::pg_catalog.text NOT LIKE 'pg\\_toast\\_temp\\_%'), "
        "dba AS (SELECT datdba FROM pg_catalog.pg_database WHERE datname OPERATOR(pg_catalog.=) pg_catalog.current_database()), "
        "code (kind, name, def) AS ("
        "SELECT 'function', p.oid::pg_catalog.regprocedure::pg_catalog.text, p.prokind::pg_catalog.text || "
        "CASE WHEN p.prokind OPERATOR(pg_catalog.=) 'a' THEN '' ELSE pg_catalog.pg_get_functiondef(p.oid) END "
        "FROM pg_catalog.pg_proc p WHERE p.pronamespace IN (SELECT oid FROM own) "
        "UNION ALL SELECT 'trigger', t.tgrelid::pg_catalog.regclass::pg_catalog.text || ' ' || t.tgname::pg_catalog.text, "
        "pg_catalog.pg_get_triggerdef(t.oid) || ' ' || t.tgenabled::pg_catalog.text FROM pg_catalog.pg_trigger t WHERE NOT t.tgisinternal "
        "UNION ALL SELECT 'rule', r.ev_class::pg_catalog.regclass::pg_catalog.text || ' ' || r.rulename::pg_catalog.text, "
        "pg_catalog.pg_get_ruledef(r.oid) FROM pg_catalog.pg_rewrite r JOIN pg_catalog.pg_class c ON c.oid OPERATOR(pg_catalog.=) r.ev_class "
        "WHERE c.relnamespace IN (SELECT oid FROM own) AND r.rulename OPERATOR(pg_catalog.<>) '_RETURN' "
        "UNION ALL SELECT 'view', c.oid::pg_catalog.regclass::pg_catalog.text, c.relkind::pg_catalog.text || pg_catalog.pg_get_viewdef(c.oid) "
        "FROM pg_catalog.pg_class c WHERE c.relkind IN ('v', 'm') AND c.relnamespace IN (SELECT oid FROM own) "
        // Tables, indexes, sequences and their storage: only the schema's, with its own parameters.
        "UNION ALL SELECT 'relation', c.oid::pg_catalog.regclass::pg_catalog.text, c.relkind::pg_catalog.text || ' ' || "
        "c.relpersistence::pg_catalog.text || ' ' || c.relrowsecurity::pg_catalog.text || c.relforcerowsecurity::pg_catalog.text || ' ' || "
        "COALESCE(c.reloptions::pg_catalog.text, '') || ' ' || COALESCE((SELECT t.reloptions::pg_catalog.text "
        "FROM pg_catalog.pg_class t WHERE t.oid OPERATOR(pg_catalog.=) c.reltoastrelid), '') || ' ' || c.relam::pg_catalog.text "
        "FROM pg_catalog.pg_class c WHERE c.relnamespace IN (SELECT oid FROM own) "
        "UNION ALL SELECT 'default', d.adrelid::pg_catalog.regclass::pg_catalog.text || '.' || a.attname::pg_catalog.text, "
        "a.attgenerated::pg_catalog.text || pg_catalog.pg_get_expr(d.adbin, d.adrelid) FROM pg_catalog.pg_attrdef d "
        "JOIN pg_catalog.pg_attribute a ON a.attrelid OPERATOR(pg_catalog.=) d.adrelid AND a.attnum OPERATOR(pg_catalog.=) d.adnum "
        "JOIN pg_catalog.pg_class c ON c.oid OPERATOR(pg_catalog.=) d.adrelid WHERE c.relnamespace IN (SELECT oid FROM own) "
        "UNION ALL SELECT 'constraint', CASE WHEN n.conrelid OPERATOR(pg_catalog.<>) 0 THEN n.conrelid::pg_catalog.regclass::pg_catalog.text "
        "ELSE n.contypid::pg_catalog.regtype::pg_catalog.text END || ' ' || n.conname::pg_catalog.text, pg_catalog.pg_get_constraintdef(n.oid) "
        "FROM pg_catalog.pg_constraint n WHERE n.connamespace IN (SELECT oid FROM own) "
        "UNION ALL SELECT 'index', i.indexrelid::pg_catalog.regclass::pg_catalog.text, pg_catalog.pg_get_indexdef(i.indexrelid) "
        "FROM pg_catalog.pg_index i JOIN pg_catalog.pg_class c ON c.oid OPERATOR(pg_catalog.=) i.indexrelid "
        "WHERE c.relnamespace IN (SELECT oid FROM own) "
        "UNION ALL SELECT 'policy', y.polrelid::pg_catalog.regclass::pg_catalog.text || ' ' || y.polname::pg_catalog.text, "
        "y.polcmd::pg_catalog.text || y.polpermissive::pg_catalog.text || y.polroles::pg_catalog.text || ' ' || "
        "COALESCE(pg_catalog.pg_get_expr(y.polqual, y.polrelid), '') || ' ' || "
        "COALESCE(pg_catalog.pg_get_expr(y.polwithcheck, y.polrelid), '') FROM pg_catalog.pg_policy y "
        "UNION ALL SELECT 'event trigger', evtname::pg_catalog.text, '' FROM pg_catalog.pg_event_trigger "
        "UNION ALL SELECT 'extension', e.extname::pg_catalog.text, e.extversion || ' ' || e.extnamespace::pg_catalog.regnamespace::pg_catalog.text "
        "FROM pg_catalog.pg_extension e "
        "UNION ALL SELECT 'operator', o.oid::pg_catalog.regoperator::pg_catalog.text, o.oprcode::pg_catalog.regprocedure::pg_catalog.text "
        "FROM pg_catalog.pg_operator o WHERE o.oprnamespace IN (SELECT oid FROM own) "
        "UNION ALL SELECT 'operator class', k.opcname::pg_catalog.text || ' ' || k.opcmethod::pg_catalog.text, k.opcintype::pg_catalog.regtype::pg_catalog.text "
        "FROM pg_catalog.pg_opclass k WHERE k.opcnamespace IN (SELECT oid FROM own) "
        "UNION ALL SELECT 'operator family', f.opfname::pg_catalog.text || ' ' || f.opfmethod::pg_catalog.text, '' "
        "FROM pg_catalog.pg_opfamily f WHERE f.opfnamespace IN (SELECT oid FROM own) "
        "UNION ALL SELECT 'cast', k.castsource::pg_catalog.regtype::pg_catalog.text || ' ' || k.casttarget::pg_catalog.regtype::pg_catalog.text, "
        "k.castfunc::pg_catalog.regprocedure::pg_catalog.text || k.castcontext::pg_catalog.text || k.castmethod::pg_catalog.text "
        "FROM pg_catalog.pg_cast k WHERE k.oid OPERATOR(pg_catalog.>=) 16384 "
        "UNION ALL SELECT 'transform', x.trftype::pg_catalog.regtype::pg_catalog.text || ' ' || x.trflang::pg_catalog.text, '' "
        "FROM pg_catalog.pg_transform x "
        "UNION ALL SELECT 'conversion', v.conname::pg_catalog.text, '' FROM pg_catalog.pg_conversion v "
        "WHERE v.connamespace IN (SELECT oid FROM own) "
        "UNION ALL SELECT 'collation', l.collname::pg_catalog.text, '' FROM pg_catalog.pg_collation l "
        "WHERE l.collnamespace IN (SELECT oid FROM own) "
        "UNION ALL SELECT 'text search', g.cfgname::pg_catalog.text, '' FROM pg_catalog.pg_ts_config g "
        "WHERE g.cfgnamespace IN (SELECT oid FROM own) "
        "UNION ALL SELECT 'text search dictionary', g.dictname::pg_catalog.text, '' FROM pg_catalog.pg_ts_dict g "
        "WHERE g.dictnamespace IN (SELECT oid FROM own) "
        "UNION ALL SELECT 'type', t.oid::pg_catalog.regtype::pg_catalog.text, t.typtype::pg_catalog.text FROM pg_catalog.pg_type t "
        "WHERE t.typtype IN ('b', 'r', 'm', 'd', 'e') AND t.typcategory OPERATOR(pg_catalog.<>) 'A' AND t.typnamespace IN (SELECT oid FROM own) "
        "UNION ALL SELECT 'language', l.lanname::pg_catalog.text, '' FROM pg_catalog.pg_language l WHERE l.oid OPERATOR(pg_catalog.>=) 16384 "
        "UNION ALL SELECT 'statistics', s.stxname::pg_catalog.text, '' FROM pg_catalog.pg_statistic_ext s "
        "WHERE s.stxnamespace IN (SELECT oid FROM own) "
        "UNION ALL SELECT 'publication', pubname::pg_catalog.text, '' FROM pg_catalog.pg_publication "
        "UNION ALL SELECT 'large objects', '', pg_catalog.count(*)::pg_catalog.text FROM pg_catalog.pg_largeobject_metadata "
        // Rights on tables and their columns, functions, types and schemas, and the default rights.
        "UNION ALL SELECT 'right', 'table ' || c.oid::pg_catalog.regclass::pg_catalog.text || ' ' || CASE WHEN a.grantee OPERATOR(pg_catalog.=) "
        "c.relowner THEN 'owner' WHEN a.grantee OPERATOR(pg_catalog.=) 0 THEN 'PUBLIC' ELSE pg_catalog.pg_get_userbyid(a.grantee)::pg_catalog.text END, "
        "a.privilege_type || a.is_grantable::pg_catalog.text FROM pg_catalog.pg_class c, pg_catalog.aclexplode(c.relacl) a "
        "WHERE c.relnamespace IN (SELECT oid FROM own) "
        "UNION ALL SELECT 'right', 'column ' || c.oid::pg_catalog.regclass::pg_catalog.text || '.' || t.attname::pg_catalog.text || ' ' || "
        "CASE WHEN a.grantee OPERATOR(pg_catalog.=) c.relowner THEN 'owner' WHEN a.grantee OPERATOR(pg_catalog.=) 0 THEN 'PUBLIC' "
        "ELSE pg_catalog.pg_get_userbyid(a.grantee)::pg_catalog.text END, a.privilege_type || a.is_grantable::pg_catalog.text "
        "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_attribute t ON t.attrelid OPERATOR(pg_catalog.=) c.oid, "
        "pg_catalog.aclexplode(t.attacl) a WHERE c.relnamespace IN (SELECT oid FROM own) "
        "UNION ALL SELECT 'right', 'function ' || p.oid::pg_catalog.regprocedure::pg_catalog.text || ' ' || CASE WHEN a.grantee "
        "OPERATOR(pg_catalog.=) p.proowner THEN 'owner' WHEN a.grantee OPERATOR(pg_catalog.=) 0 THEN 'PUBLIC' "
        "ELSE pg_catalog.pg_get_userbyid(a.grantee)::pg_catalog.text END, a.privilege_type || a.is_grantable::pg_catalog.text "
        "FROM pg_catalog.pg_proc p, pg_catalog.aclexplode(p.proacl) a WHERE p.pronamespace IN (SELECT oid FROM own) "
        "UNION ALL SELECT 'right', 'type ' || t.oid::pg_catalog.regtype::pg_catalog.text || ' ' || CASE WHEN a.grantee "
        "OPERATOR(pg_catalog.=) t.typowner THEN 'owner' WHEN a.grantee OPERATOR(pg_catalog.=) 0 THEN 'PUBLIC' "
        "ELSE pg_catalog.pg_get_userbyid(a.grantee)::pg_catalog.text END, a.privilege_type || a.is_grantable::pg_catalog.text "
        "FROM pg_catalog.pg_type t, pg_catalog.aclexplode(t.typacl) a WHERE t.typnamespace IN (SELECT oid FROM own) "
        "UNION ALL SELECT 'right', 'schema ' || n.nspname::pg_catalog.text || ' ' || CASE WHEN a.grantee OPERATOR(pg_catalog.=) n.nspowner "
        "THEN 'owner' WHEN a.grantee OPERATOR(pg_catalog.=) 0 THEN 'PUBLIC' ELSE pg_catalog.pg_get_userbyid(a.grantee)::pg_catalog.text END, "
        "a.privilege_type || a.is_grantable::pg_catalog.text FROM pg_catalog.pg_namespace n, pg_catalog.aclexplode(n.nspacl) a "
        "WHERE n.oid IN (SELECT oid FROM own) "
        "UNION ALL SELECT 'default right', CASE WHEN d.defaclrole OPERATOR(pg_catalog.=) (SELECT datdba FROM dba) THEN 'owner' "
        "ELSE pg_catalog.pg_get_userbyid(d.defaclrole)::pg_catalog.text END || ' ' || d.defaclobjtype::pg_catalog.text || ' ' || "
        "COALESCE(d.defaclnamespace::pg_catalog.regnamespace::pg_catalog.text, '') || ' ' || CASE WHEN a.grantee "
        "OPERATOR(pg_catalog.=) d.defaclrole THEN 'owner' WHEN a.grantee OPERATOR(pg_catalog.=) 0 THEN 'PUBLIC' "
        "ELSE pg_catalog.pg_get_userbyid(a.grantee)::pg_catalog.text END, a.privilege_type || a.is_grantable::pg_catalog.text "
        "FROM pg_catalog.pg_default_acl d, pg_catalog.aclexplode(d.defaclacl) a) "
        "SELECT kind || ' ' || name || ' ' || pg_catalog.md5(pg_catalog.replace(COALESCE(def, ''), pg_catalog.chr(13), '')) FROM code ORDER BY 1");
}

} // namespace ArchiveCode
