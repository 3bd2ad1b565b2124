#pragma once
// Statements with bound parameters: the SQL text holds a "?" for each value, and the values travel beside
// it, never inside it (no quoting, and the server parses and plans the text without them). The calls
// mirror those of SqlStatement.h: a statement without rows, one value, the rows of a query. A failure is
// reported as every statement of the layer reports it (vey.log, the connection's failure state, a lost
// link) and its diagnostics text comes back through `error` when asked for.
//
// While a KeepPrepared of the connection lives, each text is prepared once on the server (the driver's
// server-side prepare: a named statement, parsed and planned there once) and later calls with the same
// text only send their values. Without one, each call sends its text and values in one go. Texts are
// UTF-16 to the driver both ways.

#include <QList>
#include <QString>
#include <QStringList>

class CSQLConnection;

namespace Sql {

// One parameter value: a number, a text, or NULL (the default).
class Value {
public:
    Value() = default;
    Value(int number)
        : m_kind(Kind::Number)
        , m_number(number)
    {
    }
    Value(const QString& text)
        : m_kind(Kind::Text)
        , m_text(text)
    {
    }
    // A text that may be missing: a null QString is NULL.
    static Value TextOrNull(const QString& text) { return text.isNull() ? Value() : Value(text); }
    bool IsNull() const { return m_kind == Kind::Null; }
    bool IsNumber() const { return m_kind == Kind::Number; }
    int Number() const { return m_number; }
    const QString& Text() const { return m_text; }

private:
    enum class Kind { Null, Number, Text };
    Kind m_kind = Kind::Null;
    int m_number = 0;
    QString m_text;
};
using Values = QList<Value>;

// A statement without rows (or whose rows are not read); true when it ran. affected, when given, gets the
// number of rows it inserted, changed or deleted.
[[nodiscard]] bool Exec(CSQLConnection* connection, const QString& sql, const Values& values, QString* error = nullptr,
                        long long* affected = nullptr);
// Every row, each column as text (NULL as a null QString), appended to out.
[[nodiscard]] bool Rows(CSQLConnection* connection, const QString& sql, const Values& values, QList<QStringList>& out,
                        QString* error = nullptr);
// The first column of the first row as a number; noRow tells whether the query gave no row. A NULL or no
// row leaves out as it was.
[[nodiscard]] bool ScalarInt(CSQLConnection* connection, const QString& sql, const Values& values, int& out,
                             bool* noRow = nullptr, QString* error = nullptr);

// Keeps the statements run on the connection with values prepared, each text once, for as long as it
// lives (a run of many alike statements: a job over every description). One per connection at a time;
// it ends before the connection closes.
class KeepPrepared {
public:
    explicit KeepPrepared(CSQLConnection* connection);
    ~KeepPrepared();
    KeepPrepared(const KeepPrepared&) = delete;
    KeepPrepared& operator=(const KeepPrepared&) = delete;

    // The number of texts prepared so far.
    int Prepared() const;

private:
    CSQLConnection* m_connection;
};

} // namespace Sql
