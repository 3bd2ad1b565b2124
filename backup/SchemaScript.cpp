// The final forms of the views and functions the schema steps create, and the few tables and indexes
// that the completion after the last step adds, read from the schema script of a new database itself
// (sql/vey2000.sql, built into the program), so that an upgraded database and a new one hold the same
// objects and the two cannot drift apart.
#include "SchemaObjects.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace SchemaObjects {

namespace {

// The script's statements: ";" ends one outside quoted text, dollar-quoted bodies and comments; a line
// holding only GO ends a batch and is no text of a statement.
QStringList SplitStatements(const QString& script)
{
    QStringList out;
    QString cur;
    QString quote; // "'" or a dollar tag while inside one
    const int n = int(script.size());
    int i = 0;
    while (i < n) {
        const QChar c = script.at(i);
        if (quote.isEmpty()) {
            if (c == QLatin1Char('-') && i + 1 < n && script.at(i + 1) == QLatin1Char('-')) {
                int end = int(script.indexOf(QLatin1Char('\n'), i));
                if (end < 0)
                    end = n;
                cur += script.mid(i, end - i);
                i = end;
                continue;
            }
            if (c == QLatin1Char('\'')) {
                quote = QStringLiteral("'");
            } else if (c == QLatin1Char('$')) {
                static const QRegularExpression tag(QStringLiteral("\\G\\$[A-Za-z_0-9]*\\$"));
                const QRegularExpressionMatch m = tag.match(script, i);
                if (m.hasMatch()) {
                    quote = m.captured(0);
                    cur += quote;
                    i += int(quote.size());
                    continue;
                }
            } else if (c == QLatin1Char(';')) {
                out << cur;
                cur.clear();
                ++i;
                continue;
            }
            cur += c;
            ++i;
        } else if (quote == QLatin1String("'")) {
            cur += c;
            ++i;
            if (c == QLatin1Char('\''))
                quote.clear();
        } else if (script.mid(i, quote.size()) == quote) {
            cur += quote;
            i += int(quote.size());
            quote.clear();
        } else {
            cur += c;
            ++i;
        }
    }
    out << cur;
    return out;
}

struct Script {
    // "view zasob_ksinw", "function date2str", "table backup_history", "index ix_uczytl_nazim" -> text
    QHash<QString, QString> statements;
    QList<ScriptKey> keys;
    bool read = false;
};

// The keys of one statement of the script: the named constraints of a table, or a unique index.
void ReadKeys(const QString& kind, const QString& name, const QString& sql, QList<ScriptKey>& keys)
{
    if (kind == QLatin1String("table")) {
        static const QRegularExpression constraint(QStringLiteral("^\\s*CONSTRAINT\\s+([A-Za-z_0-9]+)\\s+(.*?),?\\s*$"),
                                                   QRegularExpression::CaseInsensitiveOption);
        for (const QString& line : sql.split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch m = constraint.match(line);
            if (!m.hasMatch())
                continue;
            const QString body = m.captured(2);
            const ScriptKey::Kind k = body.startsWith(QLatin1String("PRIMARY KEY"), Qt::CaseInsensitive) ? ScriptKey::PrimaryKey
                                      : body.startsWith(QLatin1String("FOREIGN KEY"), Qt::CaseInsensitive) ? ScriptKey::ForeignKey
                                                                                                           : ScriptKey::UniqueIndex;
            keys << ScriptKey{k, m.captured(1), name,
                              QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 %3").arg(name, m.captured(1), body)};
        }
    } else if (kind == QLatin1String("index") && sql.startsWith(QLatin1String("CREATE UNIQUE INDEX"), Qt::CaseInsensitive)) {
        static const QRegularExpression index(QStringLiteral("^CREATE\\s+UNIQUE\\s+INDEX\\s+([A-Za-z_0-9]+)\\s+ON\\s+([A-Za-z_0-9]+)"),
                                              QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = index.match(sql);
        if (m.hasMatch())
            keys << ScriptKey{ScriptKey::UniqueIndex, m.captured(1), m.captured(2).toLower(), sql};
    }
}

Script ReadScript(const QString& path)
{
    Script s;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return s;
    QStringList lines;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
        if (line.trimmed() != QLatin1String("GO"))
            lines << line;
    static const QRegularExpression head(
        QStringLiteral("^CREATE\\s+(?:UNIQUE\\s+)?(VIEW|FUNCTION|TABLE|INDEX)\\s+([A-Za-z_0-9]+)"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& statement : SplitStatements(lines.join(QLatin1Char('\n')))) {
        // Comment lines and blank lines before the statement belong to no object.
        QStringList text = statement.split(QLatin1Char('\n'));
        while (!text.isEmpty() && (text.first().trimmed().isEmpty() || text.first().trimmed().startsWith(QLatin1String("--"))))
            text.removeFirst();
        const QString sql = text.join(QLatin1Char('\n')).trimmed();
        const QRegularExpressionMatch m = head.match(sql);
        if (m.hasMatch()) {
            s.statements.insert(m.captured(1).toLower() + QLatin1Char(' ') + m.captured(2).toLower(), sql);
            ReadKeys(m.captured(1).toLower(), m.captured(2).toLower(), sql, s.keys);
        }
    }
    std::sort(s.keys.begin(), s.keys.end(), [](const ScriptKey& a, const ScriptKey& b) {
        return a.kind != b.kind ? a.kind < b.kind : a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    s.read = true;
    return s;
}

const Script& TheScript()
{
    static const Script script = ReadScript(QStringLiteral(":/schema/vey2000.sql"));
    return script;
}

const Script& TheBankScript()
{
    static const Script script = ReadScript(QStringLiteral(":/schema/vey2000_bank.sql"));
    return script;
}

QString Find(const char* kind, const QString& name)
{
    return TheScript().statements.value(QLatin1String(kind) + QLatin1Char(' ') + name.toLower());
}

} // namespace

QString View(const QString& name)
{
    return Find("view", name);
}

QString Function(const QString& name)
{
    return Find("function", name);
}

QString Table(const QString& name)
{
    return Find("table", name);
}

QString Index(const QString& name)
{
    return Find("index", name);
}

QString BankFunction(const QString& name)
{
    return TheBankScript().statements.value(QStringLiteral("function ") + name.toLower());
}

QString BankIndex(const QString& name)
{
    return TheBankScript().statements.value(QStringLiteral("index ") + name.toLower());
}

QList<ScriptKey> Keys()
{
    return TheScript().keys;
}

QStringList ScriptObjects(const QString& kind)
{
    QStringList names;
    const QString prefix = kind.toLower() + QLatin1Char(' ');
    for (auto it = TheScript().statements.cbegin(); it != TheScript().statements.cend(); ++it)
        if (it.key().startsWith(prefix))
            names << it.key().mid(prefix.size());
    names.sort();
    return names;
}

} // namespace SchemaObjects
