// Saving imported descriptions into the description bank: the OPIS row, the dictionary and link rows of
// its index terms and its statement link. A description saved alone is one transaction (a subtransaction
// inside a caller's); the file reader's batch is one transaction written in one call, a few statements
// over the whole batch, and saved again description by description, each in a subtransaction, only when
// that call fails. The first failed step rolls the whole description back and the steps after it are
// not run, so nothing that refers to it stays behind.

#include "Import.h"
#include "BankDictionaries.h"

#include "ImportProgress.h"

#include "catalog/CatalogTransaction.h"
#include "db/TransactionMark.h"
#include "db/Convert.h"
#include "db/LostCommit.h"
#include "db/CSQLQuery.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

#include <QSet>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace {

using BankDictionaries::Titles, BankDictionaries::Ukd, BankDictionaries::Isbn, BankDictionaries::Numbers, BankDictionaries::Series,
    BankDictionaries::Personal, BankDictionaries::Subject;
using DictionaryInfo = BankDictionaries::Info;

const DictionaryInfo& Info(int which)
{
    return BankDictionaries::Of(which);
}

// The ISBN as stored: up to 10 characters unchanged; a longer one cut to 13 when it begins with "978",
// else to 10.
QString StoredIsbn(const QString& text)
{
    if (text.size() <= 10)
        return text;
    return text.left(text.startsWith(QLatin1String("978")) ? 13 : 10);
}

// An array argument written item by item straight into the text of one SQL literal, which the server
// reads far faster than an expression of as many constants: numbers (or NULL) as they are, texts each in
// double quotes with their quotes and backslashes escaped, and the literal's own quotes doubled. A batch
// sends some tens of thousands of items, so each is written once, in place.
class ArrayLiteral {
public:
    explicit ArrayLiteral(qsizetype reserve = 64)
    {
        m_text.reserve(reserve);
        m_text += QLatin1String("'{");
    }
    void AddNumber(qint64 n)
    {
        Separate();
        char digits[24];
        const int length = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(n));
        m_text += QLatin1StringView(digits, length);
    }
    // A key: 0 is none (NULL).
    void AddKey(int key)
    {
        if (key > 0) {
            AddNumber(key);
            return;
        }
        Separate();
        m_text += QLatin1String("NULL");
    }
    // A number given as text (the stored values): as it is, NULL when empty.
    void AddNumberText(QStringView number)
    {
        Separate();
        if (number.isEmpty())
            m_text += QLatin1String("NULL");
        else
            m_text += number;
    }
    void AddText(QStringView item)
    {
        Separate();
        m_text += QLatin1Char('"');
        qsizetype from = 0;
        for (qsizetype i = 0; i < item.size(); ++i) {
            const QChar c = item[i];
            if (c != QLatin1Char('\\') && c != QLatin1Char('"') && c != QLatin1Char('\''))
                continue;
            m_text += item.mid(from, i - from);
            // A quote of the literal is doubled; a backslash or a double quote of the array is escaped.
            m_text += c == QLatin1Char('\'') ? QLatin1Char('\'') : QLatin1Char('\\');
            m_text += c;
            from = i + 1;
        }
        m_text += item.mid(from);
        m_text += QLatin1Char('"');
    }
    QString Ints() &&
    {
        m_text += QLatin1String("}'::int[]");
        return std::move(m_text);
    }
    QString Texts() &&
    {
        m_text += QLatin1String("}'::text[]");
        return std::move(m_text);
    }

private:
    void Separate()
    {
        if (m_text.size() > 2)
            m_text += QLatin1Char(',');
    }
    QString m_text;
};

// The flags text f (nine characters) with the positions (counted from 1) of the bits of the mask m set.
QString FlagsWith(const QString& f, const QString& m)
{
    QStringList characters;
    for (int p = 1; p <= 9; ++p)
        characters << QStringLiteral("CASE WHEN (%1 & %2) <> 0 THEN '1' ELSE substr(%3, %4, 1) END")
                          .arg(m, QString::number(1 << p), f, QString::number(p));
    return QLatin1Char('(') + characters.join(QStringLiteral(" || ")) + QLatin1Char(')');
}

// The descriptions of a batch, written in one call and one subtransaction: the statements, round trips and
// commit of a batch are shared by so many. (Only a batch that fails is saved again one by one, each
// description in a subtransaction of its own.)
constexpr qsizetype kBatchSize = 200;

// The longest heading and series text the bank's dictionaries hold, after its filing prefix.
constexpr int kHeadingLimit = 100;

} // namespace

struct Import::TermArguments {
    ArrayLiteral recs, kinds, prefixes, texts, keys;
};

int Import::OpenTables()
{
    m_tablesOpen = false;
    m_foldedLookups = 0;
    m_saveError.clear();
    ForgetTerms();
    if (!ConnectBankNow()) {
        m_saveError = lastSaveError = QStringLiteral("brak połączenia z bankiem opisów");
        return 0;
    }
    static const char* tables[] = {"KAT_TYTUL", "KAT_UKD", "KAT_ISBN", "KAT_NUMER", "SERIA", "HASLA_OS", "SLOWA_KL", "WYST_SKL",
                                   "WYST_HOS", "WYST_SER", "WYST_NUM", "WYST_ISBN", "WYST_UKD", "WYST_TYT", "WYST_ZST", "OPIS"};
    for (const char* table : tables) {
        if (qstrcmp(table, "WYST_ZST") == 0 && !createStatement)
            continue;
        if (QString error; !Sql::Exec(Bank(), QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(QLatin1String(table)), &error)) {
            m_saveError = lastSaveError = FailureReason(Bank(), error);
            return 0;
        }
    }
    m_tablesOpen = true;
    ReadFoldedIndexes();
    m_termFunction = CreateTermFunction();
    return 1;
}

void Import::ReadFoldedIndexes()
{
    m_foldedLookups = 0;
    // A bank whose unique keys are missing is written under its write lock (BankDictionaries::kWriteLock);
    // when that cannot be read, it is taken all the same.
    int keysMissing = 1;
    m_keysMissing = !Sql::ScalarInt(Bank(), QStringLiteral("SELECT CAST(") + BankDictionaries::KeysMissingCondition() + QStringLiteral(" AS integer)"),
                                    keysMissing) ||
                    keysMissing != 0;
    QStringList present;
    for (int which = Titles; which <= Subject; ++which)
        present << QStringLiteral("(to_regclass('%1') IS NOT NULL)::int::text").arg(QLatin1String(Info(which).foldedIndex));
    present << QStringLiteral("(to_regclass('ix_opis_numer_szuk') IS NOT NULL)::int::text");
    QString answer;
    if (!Sql::Scalar(Bank(), QStringLiteral("SELECT ") + present.join(QStringLiteral(" || ")), answer))
        return;
    for (int bit = 0; bit <= kFoldedNumber && bit < answer.size(); ++bit)
        if (answer.at(bit) == QLatin1Char('1'))
            m_foldedLookups |= 1u << bit;
}

QString Import::TextEquals(int which, const QString& value) const
{
    const QString column = which == kFoldedNumber ? QStringLiteral("OPIS_NUMER") : QLatin1String(Info(which).text);
    // The text type's own equality compares the lower-case texts; the index holds the column's.
    if (m_foldedLookups & (1u << which))
        return QStringLiteral("lower(") + column + QStringLiteral("::text) = lower((") + value + QStringLiteral(")::text)");
    return column + QStringLiteral(" = ") + value;
}

bool Import::CreateTermFunction()
{
    // The keys' sequences of the descriptions and of each dictionary: a batch takes the keys of its new
    // rows in the order of the file before it inserts them.
    QStringList sequenceCalls{QStringLiteral("pg_get_serial_sequence('opis', 'opis_id')")};
    for (int which = Titles; which <= Subject; ++which)
        sequenceCalls << QStringLiteral("pg_get_serial_sequence('%1', '%2')")
                             .arg(QString::fromLatin1(Info(which).table).toLower(), QString::fromLatin1(Info(which).id).toLower());
    QString sequenceList;
    if (!Sql::Scalar(Bank(), QStringLiteral("SELECT concat_ws(',', ") + sequenceCalls.join(QStringLiteral(", ")) + QLatin1Char(')'), sequenceList))
        return false;
    const QStringList sequences = sequenceList.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (sequences.size() != sequenceCalls.size())
        return false;
    const auto nextKey = [&sequences](int which) {
        return QStringLiteral("nextval(") + Sql::QuoteLiteral(sequences.at(which + 1)) + QStringLiteral("::regclass)::int");
    };
    const QString nextOpis = QStringLiteral("nextval(") + Sql::QuoteLiteral(sequences.first()) + QStringLiteral("::regclass)::int");

    // vey_import_term links the row to the description right after.
    QString body;
    // vey_import_record links a term whose row the caller already knows.
    QString links;
    // vey_import_links writes the links of descriptions just written in one statement: each row once
    // for each description, which is new, so no link of it can be there yet.
    QStringList batchLinks;
    // vey_import_batch files the batch's new terms of each dictionary at once.
    QString batchTerms;
    for (int which = Titles; which <= Subject; ++which) {
        const DictionaryInfo& d = Info(which);
        const QString id = QLatin1String(d.id), table = QLatin1String(d.table), text = QLatin1String(d.text),
                      flags = QLatin1String(d.flags), link = QLatin1String(d.link), linkKey = QLatin1String(d.linkKey),
                      linkOpis = QLatin1String(d.linkOpis), kind = QString::number(which);
        // The lookup of one term: finds the dictionary row (or inserts it) into k and marks the
        // description's major type (position pos) in its flags. Of several rows with the text the first
        // is taken; it is ordered by the key plus 0, an order the primary key cannot give, so that the row
        // is always sought through its text: walking the keys until a row with the text comes, which the
        // planner may choose from the statistics of a small table, reads the whole dictionary for every
        // new term.
        const QString where = d.prefix ? QLatin1String(d.prefix) + QStringLiteral(" = pre AND ") + TextEquals(which, QStringLiteral("txt"))
                                       : TextEquals(which, QStringLiteral("txt"));
        const QString columns = d.prefix ? QStringLiteral("%1, %2, %3").arg(QLatin1String(d.prefix), text, flags)
                                         : QStringLiteral("%1, %2").arg(text, flags);
        const QString values = d.prefix ? QStringLiteral("pre, txt, newflags") : QStringLiteral("txt, newflags");
        // The insert and the look-up are one step held by the dictionary's unique key: a row another
        // session files meanwhile makes the insert do nothing (after that session has ended), and the row
        // is then looked up again.
        const QString select =
            QStringLiteral("SELECT %1, rpad(coalesce(%2, '100000000'), 9, '0') INTO k, fl FROM %3 WHERE %4 ORDER BY %1 + 0 LIMIT 1;\n")
                .arg(id, flags, table, where);
        const QString find =
            QStringLiteral("  ") + select
            + QStringLiteral("  IF k IS NULL THEN INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT DO NOTHING RETURNING %4 INTO k;\n"
                             "    IF k IS NULL THEN ")
                  .arg(table, columns, values, id)
            + select
            + QStringLiteral("    END IF;\n  END IF;\n"
                             "  IF fl IS NOT NULL AND substr(fl, pos, 1) <> '1' THEN UPDATE %1 SET %2 = overlay(fl placing '1' from pos for 1) WHERE %3 = k; "
                             "END IF;\n")
                  .arg(table, flags, id);
        const QString head = (which == Titles ? QStringLiteral("IF kind = ") : QStringLiteral("ELSIF kind = ")) + kind + QStringLiteral(" THEN\n");
        body += head + find
                + QStringLiteral("  INSERT INTO %1 (%2, %3) VALUES (k, opis) ON CONFLICT DO NOTHING;\n").arg(link, linkKey, linkOpis);
        links += QStringLiteral("    ELSIF p_kinds[i] = %1 THEN INSERT INTO %2 (%3, %4) VALUES (k, opis) ON CONFLICT DO NOTHING;\n")
                     .arg(kind, link, linkKey, linkOpis);
        batchLinks << QStringLiteral("INSERT INTO %1 (%2, %3) SELECT kk, oo FROM l WHERE kd = %4").arg(link, linkKey, linkOpis, kind);

        // The batch's texts of this dictionary are g_*[lo:hi]. Each is looked up as one term is (rows
        // of the texts whose key is still unknown only: look); the rows found get the flags of the
        // descriptions' types.
        // The texts come lower-case as well (lp, lt), the form the index of the lower-case texts holds.
        const QString batchWhere =
            (d.prefix ? QStringLiteral("lower(%1::text) = w.lp AND ").arg(QLatin1String(d.prefix)) : QString())
            + ((m_foldedLookups & (1u << which)) ? QStringLiteral("lower(%1::text) = w.lt").arg(text) : text + QStringLiteral(" = w.txt::citext"));
        const QString look = QStringLiteral("    SELECT array_agg(coalesce(d_id[w.n], f.k) ORDER BY w.n), array_agg(coalesce(d_old[w.n], f.k) ORDER BY w.n) "
                                            "INTO d_id, d_old FROM unnest(g_txt[lo:hi], g_lpre[lo:hi], g_ltxt[lo:hi]) WITH ORDINALITY AS w(txt, lp, lt, n) "
                                            "LEFT JOIN LATERAL (SELECT %1 AS k FROM %2 WHERE d_id[w.n] IS NULL AND %3 ORDER BY %1 + 0 LIMIT 1) f ON true;\n")
                                 .arg(id, table, batchWhere);
        const QString padded = QStringLiteral("rpad(coalesce(%1, '100000000'), 9, '0')").arg(flags);
        const QString newColumns = d.prefix ? QStringLiteral("%1, %2, %3, %4").arg(id, QLatin1String(d.prefix), text, flags)
                                            : QStringLiteral("%1, %2, %3").arg(id, text, flags);
        const QString newValues = (d.prefix ? QStringLiteral("u.k, u.pre, u.txt, ") : QStringLiteral("u.k, u.txt, "))
                                  + FlagsWith(QStringLiteral("'100000000'"), QStringLiteral("u.m"));
        batchTerms +=
            QStringLiteral("  IF %1 = ANY (g_kind) THEN\n"
                           "    lo := array_position(g_kind, %1);\n"
                           "    hi := lo + cardinality(array_positions(g_kind, %1)) - 1;\n"
                           "    d_id := array_fill(NULL::int, ARRAY[hi - lo + 1]);\n"
                           "    d_old := d_id;\n")
                .arg(kind)
            + look
            + QStringLiteral("    IF array_position(d_id, NULL) IS NOT NULL THEN\n"
                             // The texts not found are new rows: their keys are taken in the order of the file; they are
                             // inserted in the order of their texts, the order every session inserts them in, so that two
                             // sessions filing the same texts at once never wait for each other in a circle. A row
                             // another session files meanwhile makes its insert do nothing: it is looked up again.
                             "      d_new := ARRAY(SELECT CASE WHEN d_id[j] IS NULL THEN %1 END FROM generate_series(1, hi - lo + 1) AS j ORDER BY j);\n"
                             "      WITH i AS (INSERT INTO %2 (%3) SELECT %4 FROM unnest(d_new, g_pre[lo:hi], g_txt[lo:hi], g_mask[lo:hi], "
                             "g_lpre[lo:hi], g_ltxt[lo:hi]) AS u(k, pre, txt, m, lp, lt) WHERE u.k IS NOT NULL "
                             "ORDER BY u.lp COLLATE \"C\", u.lt COLLATE \"C\" ON CONFLICT DO NOTHING RETURNING %5)\n"
                             "      SELECT coalesce(array_agg(%5), '{}') INTO done FROM i;\n"
                             "      IF cardinality(done) = cardinality(array_remove(d_new, NULL)) THEN\n"
                             "        d_id := ARRAY(SELECT coalesce(d_id[j], d_new[j]) FROM generate_series(1, hi - lo + 1) AS j ORDER BY j);\n"
                             "      ELSE\n"
                             "        d_id := ARRAY(SELECT coalesce(d_id[j], CASE WHEN d_new[j] = ANY (done) THEN d_new[j] END) "
                             "FROM generate_series(1, hi - lo + 1) AS j ORDER BY j);\n"
                             "  ")
                  .arg(nextKey(which), table, newColumns, newValues, id)
            + look
            + QStringLiteral("      END IF;\n"
                             "    END IF;\n"
                             // In the order of the keys, for the same reason.
                             "    UPDATE %1 SET %2 = %3 FROM (SELECT * FROM unnest(d_old, g_mask[lo:hi]) AS v(k, m) WHERE v.k IS NOT NULL "
                             "ORDER BY v.k) AS u WHERE %4 = u.k AND %3 <> %5;\n"
                             "    g_id := g_id || d_id;\n"
                             "  END IF;\n")
                  .arg(table, flags, FlagsWith(padded, QStringLiteral("u.m")), id, padded);
    }
    const QString term = QStringLiteral("CREATE OR REPLACE FUNCTION pg_temp.vey_import_term(kind int, pre citext, txt citext, pos int, opis int) "
                                        "RETURNS int LANGUAGE plpgsql AS $fn$\nDECLARE k int; fl text; "
                                        "newflags text := overlay('100000000' placing '1' from pos for 1);\nBEGIN\n")
                         + body + QStringLiteral("END IF;\nRETURN k;\nEND\n$fn$");
    // The whole description in one call: the OPIS row, its statement link (p_zst above 0) and its terms
    // in their order. A term with a key (p_keys) is only linked; the others go through vey_import_term.
    // Returns the description's id followed by the key of each term.
    const QString record =
        QStringLiteral("CREATE OR REPLACE FUNCTION pg_temp.vey_import_record(p_typ int, p_tytul text, p_autor text, p_ozn text, "
                       "p_mwyd text, p_wydawca text, p_rwyd text, p_numer text, p_nr_kontr text, p_data_mod text, p_dane text, "
                       "p_zst int, p_pos int, p_kinds int[], p_pres text[], p_txts text[], p_keys int[]) "
                       "RETURNS int[] LANGUAGE plpgsql AS $fn$\nDECLARE opis int; k int; res int[];\nBEGIN\n")
        // Without the unique key of the numbers (the bank's writers then take turns under its write lock)
        // the number is looked up first.
        + (m_keysMissing ? QStringLiteral("  IF p_numer <> '' AND EXISTS (SELECT 1 FROM OPIS WHERE ") + TextEquals(kFoldedNumber, QStringLiteral("p_numer"))
                               + QStringLiteral(") THEN RETURN ARRAY[0]; END IF;\n")
                         : QString())
        + QStringLiteral("  INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_OZN_TOMU, OPIS_MWYD, OPIS_WYDAWCA, OPIS_RWYD, "
                       "OPIS_NUMER, OPIS_NR_KONTR, OPIS_DATA_MOD, OPIS_DANE, OPIS_PRZEJ) VALUES (p_typ, p_tytul, p_autor, p_ozn, "
                       "p_mwyd, p_wydawca, p_rwyd, p_numer, p_nr_kontr, p_data_mod, p_dane, 0) ON CONFLICT DO NOTHING RETURNING OPIS_ID INTO opis;\n"
                       "  IF opis IS NULL THEN RETURN ARRAY[0]; END IF;\n"
                       "  IF p_zst > 0 THEN INSERT INTO WYST_ZST (WST_ZST_ID, WST_OPIS_ID) VALUES (p_zst, opis) ON CONFLICT DO NOTHING; "
                       "END IF;\n"
                       "  res := ARRAY[opis];\n"
                       "  FOR i IN 1 .. coalesce(array_length(p_kinds, 1), 0) LOOP\n"
                       "    k := p_keys[i];\n"
                       "    IF k IS NULL THEN k := pg_temp.vey_import_term(p_kinds[i], p_pres[i]::citext, p_txts[i]::citext, p_pos, opis);\n")
        + links + QStringLiteral("    END IF;\n    res := res || k;\n  END LOOP;\n  RETURN res;\nEND\n$fn$");
    QString linkCtes;
    for (qsizetype i = 0; i + 1 < batchLinks.size(); ++i)
        linkCtes += QStringLiteral(", l") + QString::number(i) + QStringLiteral(" AS (") + batchLinks.at(i) + QLatin1Char(')');
    // The terms (p_kinds, p_keys) of the descriptions p_opis, one element each, and the statement links
    // of the descriptions p_zopis.
    const QString linkFunction =
        QStringLiteral("CREATE OR REPLACE FUNCTION pg_temp.vey_import_links(p_kinds int[], p_keys int[], p_opis int[], p_zst int, "
                       "p_zopis int[]) RETURNS void LANGUAGE plpgsql AS $fn$\nBEGIN\n"
                       "WITH l AS (SELECT DISTINCT u.kd, u.kk, u.oo FROM unnest(p_kinds, p_keys, p_opis) AS u(kd, kk, oo)), "
                       "z AS (INSERT INTO WYST_ZST (WST_ZST_ID, WST_OPIS_ID) SELECT p_zst, zo FROM unnest(p_zopis) AS zo WHERE p_zst > 0)")
        + linkCtes + QLatin1Char(' ') + batchLinks.last() + QStringLiteral(";\nEND\n$fn$");
    // A batch of descriptions in one call and one subtransaction (the caller's statement): it lands whole
    // or not at all. The OPIS columns, the number to look up first (p_check, empty: none) and the major
    // type's position come one element per description; the terms come flat, each with its description
    // (t_rec, counted from 1) and its row's key when the caller knows it. A description whose number is
    // in the bank already, or met earlier in the batch, is passed over (id 0); so is one whose number
    // another session saves meanwhile (held by the bank's unique key on the number). The work is done
    // over the whole batch at once: the numbers looked up, the OPIS rows inserted, each dictionary's new
    // texts looked up, inserted and their flags completed, then every link, each in a few statements.
    // Returns the id of each description (0: passed over), then the keys of the terms of those saved.
    // Anything that fails fails the call; the caller then saves the descriptions one by one.
    const QString batch =
        QStringLiteral("CREATE OR REPLACE FUNCTION pg_temp.vey_import_batch(p_typ int[], p_tytul text[], p_autor text[], "
                       "p_ozn text[], p_mwyd text[], p_wydawca text[], p_rwyd text[], p_numer text[], p_nr_kontr text[], "
                       "p_data_mod text[], p_dane text[], p_check text[], p_pos int[], p_zst int, t_rec int[], t_kinds int[], "
                       "t_pres text[], t_txts text[], t_keys int[]) RETURNS int[] LANGUAGE plpgsql SET enable_seqscan = off AS $fn$\n"
                       "DECLARE ids int[]; done int[]; keys int[]; s_kinds int[]; s_opis int[]; t_need int[]; t_group int[]; "
                       "g_kind int[]; g_pre text[]; g_txt text[]; g_lpre text[]; g_ltxt text[]; g_mask int[]; g_id int[] := '{}'; "
                       "d_id int[]; d_old int[]; d_new int[]; lo int; hi int;\nBEGIN\n"
                       // The descriptions' keys, in the order of the file; 0 for a number taken.
                       "  ids := ARRAY(SELECT CASE WHEN c.taken THEN 0 ELSE ")
        + nextOpis
        + QStringLiteral(" END FROM (SELECT x.o, x.num <> '' AND (row_number() OVER (PARTITION BY lower(x.num) COLLATE \"C\" ORDER BY x.o) > 1 "
                         "OR b.hit IS NOT NULL) AS taken FROM unnest(p_check) WITH ORDINALITY AS x(num, o) "
                         // Each number sought alone through its index: a plan that reads the whole table
                         // once for the batch, chosen while a new bank is still empty, would read it for
                         // every batch as the bank grows.
                         "LEFT JOIN LATERAL (SELECT 1 AS hit FROM OPIS WHERE x.num <> '' AND ")
        + TextEquals(kFoldedNumber, QStringLiteral("x.num::citext"))
        + QStringLiteral(" LIMIT 1) AS b ON true) AS c ORDER BY c.o);\n"
                         "  WITH i AS (INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_OZN_TOMU, OPIS_MWYD, OPIS_WYDAWCA, "
                         "OPIS_RWYD, OPIS_NUMER, OPIS_NR_KONTR, OPIS_DATA_MOD, OPIS_DANE, OPIS_PRZEJ) SELECT u.*, 0 FROM unnest(ids, p_typ, "
                         "p_tytul, p_autor, p_ozn, p_mwyd, p_wydawca, p_rwyd, p_numer, p_nr_kontr, p_data_mod, p_dane) "
                         "AS u(id, typ, tytul, autor, ozn, mwyd, wydawca, rwyd, numer, nr_kontr, data_mod, dane) "
                         "WHERE u.id > 0 ORDER BY u.id ON CONFLICT DO NOTHING RETURNING OPIS_ID)\n"
                         "  SELECT coalesce(array_agg(OPIS_ID), '{}') INTO done FROM i;\n"
                         "  IF cardinality(done) <> cardinality(array_remove(ids, 0)) THEN\n"
                         "    ids := ARRAY(SELECT CASE WHEN v.x = ANY (done) THEN v.x ELSE 0 END FROM unnest(ids) WITH ORDINALITY AS v(x, o) "
                         "ORDER BY v.o);\n"
                         "  END IF;\n"
                         // The terms whose key the caller does not know, of the descriptions saved: each text once
                         // (a dictionary, its prefix and its text, letter case aside), spelled as first met, with
                         // the types of all its descriptions, grouped by dictionary in the order of the file.
                         "  WITH t AS (SELECT u.i, u.kind, u.pre, u.txt, p_pos[u.rec] AS pos, lower(u.pre) COLLATE \"C\" AS lp, "
                         "lower(u.txt) COLLATE \"C\" AS lt FROM unnest(t_rec, t_kinds, t_pres, t_txts, t_keys) WITH ORDINALITY "
                         "AS u(rec, kind, pre, txt, key, i) WHERE u.key IS NULL AND ids[u.rec] > 0), "
                         "w AS (SELECT t.*, min(t.i) OVER k AS first, bit_or(1 << t.pos) OVER k AS m FROM t "
                         "WINDOW k AS (PARTITION BY t.kind, t.lp, t.lt)), "
                         "r AS (SELECT w.*, dense_rank() OVER (ORDER BY w.kind, w.first) AS n FROM w)\n"
                         "  SELECT array_agg(r.kind ORDER BY r.n) FILTER (WHERE r.i = r.first), array_agg(r.pre ORDER BY r.n) FILTER (WHERE r.i = r.first), "
                         "array_agg(r.txt ORDER BY r.n) FILTER (WHERE r.i = r.first), array_agg(r.lp ORDER BY r.n) FILTER (WHERE r.i = r.first), "
                         "array_agg(r.lt ORDER BY r.n) FILTER (WHERE r.i = r.first), array_agg(r.m ORDER BY r.n) FILTER (WHERE r.i = r.first), "
                         "array_agg(r.i ORDER BY r.i), array_agg(r.n ORDER BY r.i) "
                         "INTO g_kind, g_pre, g_txt, g_lpre, g_ltxt, g_mask, t_need, t_group FROM r;\n")
        + batchTerms
        + QStringLiteral(
            // The terms of the descriptions saved, in their order, each with its key, and their links.
            "  SELECT array_agg(u.kind ORDER BY u.i), array_agg(coalesce(u.key, g_id[x.n]) ORDER BY u.i), array_agg(ids[u.rec] ORDER BY u.i) "
            "INTO s_kinds, keys, s_opis FROM unnest(t_rec, t_kinds, t_keys) WITH ORDINALITY AS u(rec, kind, key, i) "
            "LEFT JOIN unnest(t_need, t_group) AS x(i, n) ON x.i = u.i WHERE ids[u.rec] > 0;\n"
            "  IF array_position(keys, NULL) IS NOT NULL THEN RAISE EXCEPTION 'no key of a term'; END IF;\n"
            "  PERFORM pg_temp.vey_import_links(coalesce(s_kinds, '{}'), coalesce(keys, '{}'), coalesce(s_opis, '{}'), p_zst, "
            "array_remove(ids, 0));\n"
            "  RETURN ids || coalesce(keys, '{}');\n"
            "END\n$fn$");
    return Sql::Exec(Bank(), term) && Sql::Exec(Bank(), record) && Sql::Exec(Bank(), linkFunction) && Sql::Exec(Bank(), batch);
}

void Import::CloseTables()
{
    // Descriptions still queued are not written (the reader writes its queue before it closes).
    StopWriter();
    m_queue.clear();
    m_tablesOpen = false;
    m_foldedLookups = 0;
    ForgetTerms();
}

int Import::GetBankIdentity()
{
    return m_lastBankId;
}

void Import::SaveMessage(const QString& text)
{
    if (!quietRefusals)
        ShowMessage(text);
}

void Import::SaveFailed(const QString& error)
{
    failed = 1;
    m_stepFailed = true;
    if (m_saveError.isEmpty())
        m_saveError = FailureReason(Bank(), error);
}

QString Import::TermCtes(int which, const QString& term, const QString& n, const QString& opisExpr, int major) const
{
    const DictionaryInfo& d = Info(which);
    QString prefix, rest = term;
    if (d.prefix)
        SplitTerm(term, rest, prefix);
    const int position = 9 - major; // counted from 0
    QString newFlags = QStringLiteral("100000000");
    newFlags[position] = QLatin1Char('1');
    const QString table = QLatin1String(d.table), id = QLatin1String(d.id), text = QLatin1String(d.text),
                  flags = QLatin1String(d.flags);
    const QString where = d.prefix ? QStringLiteral("%1 = %2 AND ").arg(QLatin1String(d.prefix), Sql::QuoteLiteral(prefix))
                                         + TextEquals(which, Sql::QuoteLiteral(rest))
                                   : TextEquals(which, Sql::QuoteLiteral(rest));
    const QString columns = d.prefix ? QStringLiteral("%1, %2, %3").arg(QLatin1String(d.prefix), text, flags)
                                     : QStringLiteral("%1, %2").arg(text, flags);
    const QString values = d.prefix ? QStringLiteral("%1, %2, '%3'").arg(Sql::QuoteLiteral(prefix), Sql::QuoteLiteral(rest), newFlags)
                                    : QStringLiteral("%1, '%2'").arg(Sql::QuoteLiteral(rest), newFlags);
    // Find the row (sought through its text, as in CreateTermFunction), or insert it; mark this
    // description's major type in the flags of a found row; link the row to the description.
    // The expressions are named (the @ of the text) before the term goes in: a term may hold an @.
    QString sql =
        QStringLiteral("f@ AS (SELECT %1 AS id, rpad(coalesce(%2, '100000000'), 9, '0') AS flags FROM %3 WHERE %4 ORDER BY %1 + 0 LIMIT 1), "
                       "u@ AS (UPDATE %3 SET %2 = overlay(f@.flags placing '1' from %5 for 1) FROM f@ "
                       "WHERE %3.%1 = f@.id AND substr(f@.flags, %5, 1) <> '1' RETURNING f@.id), "
                       "i@ AS (INSERT INTO %3 (%6) SELECT %7 WHERE NOT EXISTS (SELECT 1 FROM f@) ON CONFLICT DO NOTHING RETURNING %1 AS id), "
                       "k@ AS (SELECT id FROM f@ UNION ALL SELECT id FROM i@)")
            .replace(QLatin1Char('@'), n)
            .arg(id, flags, table, where, QString::number(position + 1), columns, values);
    if (!opisExpr.isEmpty())
        sql += QStringLiteral(", l@ AS (INSERT INTO %1 (%2, %3) SELECT id, %4 FROM k@ ON CONFLICT DO NOTHING RETURNING 1)")
                   .replace(QLatin1Char('@'), n)
                   .arg(QLatin1String(d.link), QLatin1String(d.linkKey), QLatin1String(d.linkOpis), opisExpr);
    return sql;
}

int Import::FindOrInsert(int which, int opisId, const QString& term, int major)
{
    if (m_stepFailed || term.isEmpty())
        return 1;
    if (major == 0)
        major = std::clamp(documentType / 10, 1, 8);
    const DictionaryInfo& d = Info(which);
    int key = 0;
    QString error;
    if (!Sql::ScalarInt(Bank(), QStringLiteral("WITH ") + TermCtes(which, term, QString(), QString(), major) + QStringLiteral(" SELECT id FROM k"),
                        key, nullptr, &error))
        SaveMessage(QStringLiteral("Import.Zapisz.%1: Błąd dodania tytułu").arg(QLatin1String(d.label)));
    if (key <= 0) {
        SaveMessage(QStringLiteral("Import.Zapisz.%1: Błąd pobrania ID.").arg(QLatin1String(d.label)));
        SaveFailed(error);
        return 1;
    }
    m_lastBankId = key;
    if (!Sql::Exec(Bank(), QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (%4, %5) ON CONFLICT DO NOTHING")
                               .arg(QLatin1String(d.link), QLatin1String(d.linkKey), QLatin1String(d.linkOpis), QString::number(key),
                                    QString::number(opisId)),
                   &error)) {
        SaveMessage(QStringLiteral("Import.Zapisz.Indeks: Błąd dodania wystąpienia"));
        SaveFailed(error);
    }
    return 1;
}

int Import::AddTitle(int opisId, const QString& text) { return FindOrInsert(Titles, opisId, text); }
int Import::AddUkd(int opisId, const QString& text) { return FindOrInsert(Ukd, opisId, text); }
int Import::AddIsbn(int opisId, const QString& text) { return FindOrInsert(Isbn, opisId, text); }
int Import::AddNumber(int opisId, const QString& text) { return FindOrInsert(Numbers, opisId, text); }
int Import::AddSeries(int opisId, const QString& text) { return FindOrInsert(Series, opisId, text); }
int Import::AddPersonalHeading(int opisId, const QString& text) { return FindOrInsert(Personal, opisId, text); }
int Import::AddSubjectHeading(int opisId, const QString& text) { return FindOrInsert(Subject, opisId, text); }

QString Import::HeadingsTooLongNote(const QStringList& records)
{
    return QStringLiteral("Hasło lub tytuł serii może mieć najwyżej %1 znaków. Opisów z dłuższymi nie zapisano "
                          "(opisów: %2).\nRekordy nr: %3.")
        .arg(QString::number(kHeadingLimit), QString::number(records.size()), records.join(QStringLiteral(", ")));
}

QString Import::TooLongHeading() const
{
    for (const auto& [which, term] : IndexTerms()) {
        if (which != Personal && which != Subject && which != Series)
            continue;
        QString rest, prefix;
        SplitTerm(term, rest, prefix);
        const qsizetype length = term.size() - prefix.size();
        if (length > kHeadingLimit)
            return QStringLiteral("Hasło lub tytuł serii może mieć najwyżej %1 znaków; \"%2\" ma ich %3. Opisu nie zapisano.")
                .arg(QString::number(kHeadingLimit), term, QString::number(length));
    }
    return QString();
}

QList<QPair<int, QString>> Import::IndexTerms() const
{
    QList<QPair<int, QString>> terms;
    const auto add = [&terms](int which, const QString& term) {
        if (!term.isEmpty())
            terms.append({which, term});
    };
    // Headings and series stay whole: a description with one too long is refused (TooLongHeading).
    // Titles and classification are cut for their index.
    add(Personal, mainEntry);
    for (const QString& entry : addedEntries)
        add(Personal, entry);
    add(Titles, title.left(100));
    add(Titles, partTitle);
    add(Titles, uniformTitle);
    add(Ukd, ukd.left(100));
    // ISBNs: the 020 element, or the 920 list without hyphens; the volume's the same way.
    const auto isbnOf = [](const QString& element, const QString& list) {
        if (!element.isEmpty())
            return StoredIsbn(element);
        if (!list.isEmpty())
            return StoredIsbn(QString(list).remove(QLatin1Char('-')));
        return QString();
    };
    add(Isbn, isbnOf(isbn, isbnList));
    add(Isbn, isbnOf(volumeIsbn, volumeIsbnList));
    for (const QStringList* others : {&otherIsbns, &volumeOtherIsbns})
        for (const QString& other : *others)
            add(Isbn, StoredIsbn(other));
    add(Numbers, recordNumber.left(50));
    for (const QStringList* list : {&seriesList, &volumeSeriesList})
        for (const QString& entry : *list)
            if (!entry.startsWith(QLatin1Char('%')))
                add(Series, ListValue(entry).trimmed());
    // Subject headings: an entry starts a heading, "%" entries after it are its subdivisions.
    QString subject;
    for (qsizetype i = 0; i < subjectList.size(); ++i) {
        const QString& entry = subjectList.at(i);
        if (i == 0) {
            subject = ListValue(entry);
        } else if (entry.startsWith(QLatin1Char('%'))) {
            subject += QStringLiteral(" - ") + entry.mid(1);
        } else {
            add(Subject, subject);
            subject = ListValue(entry);
        }
    }
    if (!subjectList.isEmpty())
        add(Subject, subject);
    return terms;
}

void Import::SaveIndexesStepByStep(int opisId, const PreparedSave& save)
{
    QString error;
    if (save.statement > 0
        && !Sql::Exec(Bank(), QStringLiteral("INSERT INTO WYST_ZST (WST_ZST_ID, WST_OPIS_ID) VALUES (%1, %2) ON CONFLICT DO NOTHING")
                                  .arg(QString::number(save.statement), QString::number(opisId)),
                      &error)) {
        SaveMessage(QStringLiteral("Import.Zapisz.Indeks: Błąd dodania wystąpienia"));
        SaveFailed(error);
    }
    for (const SaveTerm& term : save.terms)
        FindOrInsert(term.which, opisId, term.term, save.major);
}

void Import::SplitTerm(const QString& term, QString& text, QString& prefix)
{
    SplitNumberPrefix(term, text, prefix);
    if (text.isEmpty()) {
        text = term;
        prefix.clear();
    }
}

QString Import::TermCacheKey(int which, const QString& prefix, const QString& text)
{
    return QString::number(which) + QChar(0x1f) + prefix + QChar(0x1f) + text;
}

Import::PreparedSave Import::Prepare()
{
    BuildRecordText();
    const QString recordText = JoinRecordLines(recordLines);
    PreparedSave save;
    // Without a main entry the first added entry is the author of the OPIS row; it is indexed once.
    const bool authorFromAdded = mainEntry.isEmpty() && !addedEntries.isEmpty();
    const QString author = authorFromAdded ? addedEntries.first() : mainEntry;
    if (!subtitle.isEmpty())
        title += QStringLiteral(" : ") + subtitle;
    const QString volumeMark = documentType >= 60 && documentType <= 69 ? uniformNumber : partNumber;
    save.values = QStringList{QString::number(documentType), title.left(50), author.left(50), volumeMark.left(10), place.left(30),
                              publisher.left(30), year.left(10), recordNumber.left(50), controlNumber.left(50), recordDate.left(10),
                              recordText};
    save.statement = createStatement && statementId > 0 && !addToStatement ? statementId : 0;
    save.major = std::clamp(documentType / 10, 1, 8);
    // The index terms, each dictionary row once even when two elements name it.
    QSet<QString> seen;
    for (const auto& [which, term] : IndexTerms()) {
        const QString folded = QString::number(which) + QLatin1Char('|') + term.toLower();
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        SaveTerm t;
        t.which = which;
        t.term = term;
        t.rest = term;
        if (Info(which).prefix)
            SplitTerm(term, t.rest, t.prefix);
        t.cacheKey = TermCacheKey(which, t.prefix, t.rest);
        save.terms.append(t);
    }
    return save;
}

QString Import::PreparedSave::SqlValues() const
{
    QStringList literals{values.value(0)};
    for (qsizetype c = 1; c < values.size(); ++c)
        literals << Sql::QuoteLiteral(values.at(c));
    return literals.join(QStringLiteral(", "));
}

bool Import::HoldWriteLock(QString* error)
{
    int one = 0;
    return !m_keysMissing || Sql::ScalarInt(Bank(), BankDictionaries::TakeWriteLockSql(), one, nullptr, error);
}

int Import::SaveOne(const PreparedSave& save, Confirmed& confirmed, bool* opisFailed)
{
    numberTaken = false;
    m_saveError.clear();
    CatalogTransaction transaction(Bank());
    QString error;
    if (!transaction.Begin() || !HoldWriteLock(&error)) {
        m_saveError = FailureReason(Bank(), error.isEmpty() ? transaction.Error() : error);
        failed = 1;
        return 0;
    }
    failed = 0;
    m_stepFailed = false;
    const int position = 10 - save.major; // counted from 1
    // Without the unique key of the numbers the number is looked up in the insert itself.
    const QString number = save.values.value(7);
    const QString insert = QStringLiteral("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_OZN_TOMU, OPIS_MWYD, OPIS_WYDAWCA, "
                                          "OPIS_RWYD, OPIS_NUMER, OPIS_NR_KONTR, OPIS_DATA_MOD, OPIS_DANE, OPIS_PRZEJ) ")
                           + (m_keysMissing && !number.isEmpty()
                                  ? QStringLiteral("SELECT ") + save.SqlValues() + QStringLiteral(", 0 WHERE NOT EXISTS (SELECT 1 FROM OPIS WHERE ")
                                        + TextEquals(kFoldedNumber, Sql::QuoteLiteral(number)) + QLatin1Char(')')
                                  : QStringLiteral("VALUES (") + save.SqlValues() + QStringLiteral(", 0)"))
                           + QStringLiteral(" ON CONFLICT DO NOTHING RETURNING OPIS_ID");

    int opisId = 0;
    // The dictionary rows this description files; they count only once it is committed.
    Confirmed mine;
    if (m_termFunction) {
        // The whole description in one call. A term whose row this run has already filed under the same
        // major type is only linked; the others are looked up (and inserted) by the server.
        TermArguments terms;
        AddTerms(terms, save, 0);
        const QString call = QStringLiteral("SELECT array_to_string(pg_temp.vey_import_record(") + save.SqlValues()
                             + QStringLiteral(", ")
                             + QStringList{QString::number(save.statement), QString::number(position), std::move(terms.kinds).Ints(),
                                           std::move(terms.prefixes).Texts(), std::move(terms.texts).Texts(),
                                           std::move(terms.keys).Ints()}
                                   .join(QStringLiteral(", "))
                             + QStringLiteral("), ',')");
        QString result;
        if (Sql::Scalar(Bank(), call, result)) {
            const QStringList ids = result.split(QLatin1Char(','));
            if (ids.size() == 1 && ids.first() == QLatin1String("0")) {
                // Its number is in the bank already (saved meanwhile by another session).
                transaction.Rollback();
                numberTaken = true;
                if (opisFailed)
                    *opisFailed = true;
                return 0;
            }
            if (ids.size() == save.terms.size() + 1) {
                opisId = ids.first().toInt();
                for (qsizetype i = 0; i < save.terms.size(); ++i)
                    mine.append({save.terms.at(i).cacheKey, ids.at(i + 1).toInt(), position});
            }
        }
    } else {
        QString combined = QStringLiteral("WITH o AS (") + insert + QLatin1Char(')');
        if (save.statement > 0)
            combined += QStringLiteral(", z AS (INSERT INTO WYST_ZST (WST_ZST_ID, WST_OPIS_ID) SELECT ") + QString::number(save.statement)
                        + QStringLiteral(", OPIS_ID FROM o ON CONFLICT DO NOTHING)");
        int n = 0;
        for (const SaveTerm& term : save.terms)
            combined += QStringLiteral(", ") + TermCtes(term.which, term.term, QString::number(++n), QStringLiteral("(SELECT OPIS_ID FROM o)"), save.major);
        combined += QStringLiteral(" SELECT OPIS_ID FROM o");
        if (!Sql::ScalarInt(Bank(), combined, opisId))
            opisId = 0;
    }
    if (opisId <= 0) {
        // Again step by step, so that the failing step is known and reported. What the cache knew may be
        // out of date (a row deleted meanwhile): it starts afresh.
        ForgetTerms();
        mine.clear();
        opisId = 0;
        bool noRow = false;
        const bool inserted = Sql::ScalarInt(Bank(), insert, opisId, &noRow, &error);
        if (inserted && noRow) {
            transaction.Rollback();
            numberTaken = true;
            if (opisFailed)
                *opisFailed = true;
            return 0;
        }
        if (!inserted || opisId <= 0) {
            transaction.Rollback();
            failed = 1;
            m_saveError = FailureReason(Bank(), error);
            if (opisFailed)
                *opisFailed = true;
            return 0;
        }
        SaveIndexesStepByStep(opisId, save);
    }
    m_lastBankId = opisId;
    // The link to the caller's statement belongs to the description: without it nothing is kept.
    if (!failed && createStatement && statementId > 0 && addToStatement && !addToStatement(statementId, opisId, &error)) {
        failed = 1;
        m_saveError = FailureReason(Bank(), error);
    }
    if (failed) {
        transaction.Rollback();
        return 0;
    }
    const QString transactionId = transaction.Owned() ? LostCommit::TransactionId(Bank()) : QString();
    if (!transaction.Commit()) {
        QString reason;
        if (transaction.Owned() && CommitLostButStored(transactionId, 1, &reason)) {
            confirmed += mine;
            return 1;
        }
        m_saveError = transaction.Owned() ? reason : FailureReason(Bank(), transaction.Error());
        failed = 1;
        return 0;
    }
    confirmed += mine;
    return 1;
}

namespace {
// How far apart, and for how long from the first time, the server is asked again whether a batch whose
// COMMIT lost its answer was stored. A link that takes long to fail (a network gone, no answer to the
// connection) is not tried again after that time.
constexpr std::chrono::milliseconds kLostCommitPause{250};
constexpr std::chrono::milliseconds kLostCommitWithin{2000};
} // namespace

bool Import::CommitLostButStored(const QString& transactionId, int descriptions, QString* reason)
{
    const QString notSaved = QStringLiteral("Import.Zapisz: Błąd zatwierdzenia zapisu - nie zapisano opisów: %1.").arg(descriptions);
    if (reason) {
        // The server's words of the COMMIT that failed; none when the transaction was found undone before it.
        const QString error = Bank()->m_lastEndError;
        *reason = Bank()->m_linkLost || !error.isEmpty()
                      ? FailureReason(Bank(), error)
                      : QStringLiteral("serwer wycofał transakcję zapisu, zanim została zatwierdzona");
    }
    if (!Bank()->m_linkLost || transactionId.isEmpty()) {
        SaveMessage(notSaved);
        return false;
    }
    // The link died at the COMMIT: the server may have stored the descriptions all the same. It is asked
    // over the link made again, on which the session's functions are made anew. A link that cannot be
    // made at once, or is lost again before the answer (a server restarting, a link that drops twice),
    // is made again, a while apart, for two seconds before the outcome is left unknown.
    const auto reconnect = [this](CSQLConnection* bank) {
        bank->Close();
        if (!bank->Open())
            return false;
        ReadFoldedIndexes();
        m_termFunction = CreateTermFunction();
        return true;
    };
    const auto until = std::chrono::steady_clock::now() + kLostCommitWithin;
    LostCommit::Outcome outcome = LostCommit::Outcome::Unknown;
    for (bool first = true;; first = false) {
        if (!first)
            std::this_thread::sleep_for(kLostCommitPause);
        outcome = LostCommit::Look(Bank(), LostCommit::CommittedSql(transactionId), reconnect);
        // Asked and answered, or the server's own answer left it unknown: asking again tells no more.
        if (outcome != LostCommit::Outcome::Unknown || (Bank()->IsConnected() && !Bank()->m_linkLost)
            || std::chrono::steady_clock::now() + kLostCommitPause >= until)
            break;
    }
    switch (outcome) {
    case LostCommit::Outcome::Stored:
        return true;
    case LostCommit::Outcome::NotStored:
        SaveMessage(notSaved);
        return false;
    case LostCommit::Outcome::Unknown:
        break;
    }
    SaveMessage(QStringLiteral("Połączenie z serwerem banku opisów zostało przerwane podczas zatwierdzania zapisu i nie udało się go "
                               "odnowić. Nie wiadomo, czy opisy zostały zapisane (opisów: %1).")
                    .arg(descriptions));
    if (reason)
        *reason = QStringLiteral("połączenie z serwerem zostało przerwane podczas zatwierdzania zapisu; nie wiadomo, czy opis zapisano");
    return false;
}

void Import::AddTerms(TermArguments& to, const PreparedSave& save, int rec) const
{
    const quint32 typeBit = 1u << (10 - save.major);
    std::lock_guard lock(m_cacheMutex);
    for (const SaveTerm& term : save.terms) {
        if (rec > 0)
            to.recs.AddNumber(rec);
        to.kinds.AddNumber(term.which);
        to.prefixes.AddText(term.prefix);
        to.texts.AddText(term.rest);
        const auto hit = m_termCache.constFind(term.cacheKey);
        to.keys.AddKey(hit != m_termCache.constEnd() && (hit->types & typeBit) ? hit->id : 0);
    }
}

void Import::ConfirmTerms(const Confirmed& confirmed)
{
    std::lock_guard lock(m_cacheMutex);
    for (const FiledTerm& term : confirmed) {
        CachedTerm& entry = m_termCache[term.cacheKey];
        if (entry.id != term.id)
            entry = CachedTerm{term.id, 0};
        entry.types |= 1u << term.position;
    }
}

void Import::ForgetTerms()
{
    std::lock_guard lock(m_cacheMutex);
    m_termCache.clear();
}

int Import::Zapisz()
{
    lastSaveError.clear();
    lastRefusal.clear();
    numberTaken = false;
    if (documentType >= 70) {
        // Periodicals and cartographic documents are not taken into the bank.
        failed = 1;
        lastSaveError = QStringLiteral("bank nie przyjmuje opisów czasopism i dokumentów kartograficznych");
        return 0;
    }
    if (!m_tablesOpen && !OpenTables()) {
        lastSaveError = m_saveError;
        return 0;
    }
    if (const QString refusal = TooLongHeading(); !refusal.isEmpty()) {
        lastRefusal = refusal;
        if (!quietRefusals)
            ShowMessage(refusal);
        failed = 1;
        return 0;
    }
    const PreparedSave save = Prepare();
    Confirmed confirmed;
    bool opisFailed = false;
    const int saved = SaveOne(save, confirmed, &opisFailed);
    if (!saved && !numberTaken)
        lastSaveError = m_saveError.isEmpty() ? FailureReason(Bank(), QString()) : m_saveError;
    if (opisFailed && !subtitle.isEmpty())
        title.chop(subtitle.size() + 3);
    // A save inside a caller's transaction is not yet committed: its rows are not kept for the run.
    if (saved && !Bank()->InTransaction())
        ConfirmTerms(confirmed);
    return saved;
}

bool Import::SavesInBatches() const
{
    return m_tablesOpen && m_termFunction && !addToStatement;
}

int Import::QueueSave(const QString& checkedNumber, const QString& label)
{
    if (documentType >= 70)
        return 0; // not taken into the bank
    PreparedSave save = Prepare();
    save.checkedNumber = checkedNumber;
    save.label = label;
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (m_queue.isEmpty())
        m_queueStarted = now;
    m_queue.append(std::move(save));
    if (m_queue.size() < kBatchSize && now - m_queueStarted < 150)
        return 0;
    std::unique_lock lock(m_writerMutex);
    // At most one batch waits: the reader goes on once the writer has taken the one before.
    m_writerDone.wait(lock, [this] { return !m_batchWaits; });
    // The batch's call is written while the writer sends the batch before (only the reader hands a
    // batch over, so none comes meanwhile): the terms that batch files are not known to this one yet,
    // and the server looks them up.
    lock.unlock();
    QString call = BatchCall(m_queue);
    lock.lock();
    m_handedOver = std::move(m_queue);
    m_handedOverCall = std::move(call);
    m_queue.clear();
    m_batchWaits = true;
    if (!m_writer.joinable())
        m_writer = std::thread([this] { WriterLoop(); });
    m_writerWake.notify_one();
    return std::exchange(m_writtenSinceAsked, 0);
}

void Import::WriterLoop()
{
    std::unique_lock lock(m_writerMutex);
    for (;;) {
        m_writerWake.wait(lock, [this] { return m_batchWaits || m_writerQuits; });
        if (!m_batchWaits)
            return;
        const QList<PreparedSave> batch = std::move(m_handedOver);
        const QString call = std::move(m_handedOverCall);
        m_handedOver.clear();
        m_handedOverCall.clear();
        m_batchWaits = false;
        m_writing = true;
        m_writerDone.notify_all();
        lock.unlock();
        const int added = WriteBatch(batch, call);
        lock.lock();
        m_writtenSinceAsked += added;
        m_writing = false;
        m_writerDone.notify_all();
    }
}

int Import::WaitForBatch()
{
    std::unique_lock lock(m_writerMutex);
    m_writerDone.wait(lock, [this] { return !m_batchWaits && !m_writing; });
    return std::exchange(m_writtenSinceAsked, 0);
}

void Import::StopWriter()
{
    if (!m_writer.joinable())
        return;
    {
        std::lock_guard lock(m_writerMutex);
        m_writerQuits = true;
    }
    m_writerWake.notify_one();
    m_writer.join();
    m_writerQuits = false;
    m_writtenSinceAsked = 0;
}

bool Import::NumberTaken(const QString& number)
{
    int count = 0;
    return !number.isEmpty()
           && Sql::ScalarInt(Bank(), QStringLiteral("SELECT count(*) FROM OPIS WHERE ") + TextEquals(kFoldedNumber, Sql::QuoteLiteral(number)),
                             count)
           && count > 0;
}

int Import::FlushSaves()
{
    int added = WaitForBatch();
    if (!m_queue.isEmpty()) {
        const QList<PreparedSave> queue = std::move(m_queue);
        m_queue.clear();
        added += WriteBatch(queue, BatchCall(queue));
    }
    return added;
}

QString Import::BatchCall(const QList<PreparedSave>& queue) const
{
    // About 16 terms a description; the texts' arrays are reserved for about as many characters each.
    const qsizetype n = queue.size();
    ArrayLiteral types(n * 4), checked(n * 16), positions(n * 3);
    std::vector<ArrayLiteral> columns;
    for (int c = 1; c < 11; ++c)
        columns.emplace_back(n * 48);
    TermArguments terms{ArrayLiteral(n * 64), ArrayLiteral(n * 48), ArrayLiteral(n * 64), ArrayLiteral(n * 400), ArrayLiteral(n * 96)};
    for (qsizetype r = 0; r < n; ++r) {
        const PreparedSave& save = queue.at(r);
        types.AddNumberText(save.values.value(0));
        for (int c = 1; c < 11; ++c)
            columns[c - 1].AddText(save.values.value(c));
        checked.AddText(save.checkedNumber);
        positions.AddNumber(10 - save.major);
        AddTerms(terms, save, int(r + 1));
    }
    QStringList arguments{std::move(types).Ints()};
    for (ArrayLiteral& column : columns)
        arguments << std::move(column).Texts();
    arguments << std::move(checked).Texts() << std::move(positions).Ints() << QString::number(queue.isEmpty() ? 0 : queue.first().statement)
              << std::move(terms.recs).Ints() << std::move(terms.kinds).Ints() << std::move(terms.prefixes).Texts()
              << std::move(terms.texts).Texts() << std::move(terms.keys).Ints();
    return QStringLiteral("SELECT array_to_string(pg_temp.vey_import_batch(") + arguments.join(QStringLiteral(", "))
           + QStringLiteral("), ',', '')");
}

int Import::WriteBatch(const QList<PreparedSave>& queue, const QString& call)
{
    // The records of the batch not saved for a failure, with the reason; the whole batch when it is not
    // kept (its records passed over for their number included: it is not known that they are in the bank
    // when one of the batch met its number first).
    QList<NotSaved> notSaved;
    const auto noneKept = [&](const QString& reason) {
        notSaved.clear();
        for (const PreparedSave& save : queue)
            notSaved.append({save.label, reason});
        std::lock_guard lock(m_skippedMutex);
        m_notSavedRecords += notSaved;
        failed = 1;
        return 0;
    };
    CatalogTransaction transaction(Bank());
    QString error;
    if (!transaction.Begin() || !HoldWriteLock(&error))
        return noneKept(FailureReason(Bank(), error.isEmpty() ? transaction.Error() : error));
    int added = 0;
    Confirmed confirmed;
    // The records passed over because their number is in the bank already: named when the batch is kept.
    QStringList skipped;
    // The whole batch in one call, in one subtransaction (the call's statement, taken back alone when
    // it fails).
    QString result;
    // The words of the last failure in the batch's transaction, for a commit that fails after it.
    QString lastFailure;
    if (!queue.isEmpty() && Sql::Scalar(Bank(), call, result, nullptr, &error)) {
        // The answer: the OPIS_ID of each description (0: its number is already in the bank), then the
        // keys of the terms of those saved.
        const QStringList ids = result.split(QLatin1Char(','));
        qsizetype next = queue.size(); // the first term key
        for (qsizetype r = 0; r < queue.size() && r < ids.size(); ++r) {
            const int opisId = ids.at(r).toInt();
            if (opisId <= 0) {
                skipped << queue.at(r).label; // its number is already in the bank
                continue;
            }
            ++added;
            m_lastBankId = opisId;
            const int position = 10 - queue.at(r).major;
            for (const SaveTerm& term : queue.at(r).terms)
                confirmed.append({term.cacheKey, ids.value(next++).toInt(), position});
        }
        if (ids.size() != next) {
            // An answer that cannot be read: nothing of this batch is kept.
            transaction.Rollback();
            return noneKept(QStringLiteral("odpowiedź serwera na zapis opisów była nieczytelna"));
        }
    } else if (lastFailure = FailureReason(Bank(), error); !TransactionMark::Broken(Bank())) {
        // The batch failed and was taken back whole: the descriptions go one by one, the number of each
        // looked up first, so that the one that fails is reported as it always is and the others are
        // saved. What the cache knew may be out of date (a row deleted meanwhile): it starts afresh.
        ForgetTerms();
        for (qsizetype r = 0; r < queue.size(); ++r) {
            if (TransactionMark::Broken(Bank())) {
                // The transaction is lost: nothing of the batch is kept (its commit fails, named below).
                break;
            }
            Confirmed one;
            if (NumberTaken(queue.at(r).checkedNumber)) {
                skipped << queue.at(r).label;
            } else if (SaveOne(queue.at(r), one, nullptr)) {
                ++added;
                confirmed += one;
            } else if (numberTaken) {
                skipped << queue.at(r).label;
            } else {
                lastFailure = m_saveError.isEmpty() ? FailureReason(Bank(), QString()) : m_saveError;
                notSaved.append({queue.at(r).label, lastFailure});
            }
        }
    }
    const QString transactionId =
        transaction.Owned() && !TransactionMark::Broken(Bank()) ? LostCommit::TransactionId(Bank()) : QString();
    const bool broken = TransactionMark::Broken(Bank());
    if (!transaction.Commit()) {
        // The batch is kept whole or not at all: counted whole when the server stored it though its answer
        // was lost, else none of it, whatever its statements reported.
        QString reason;
        if (CommitLostButStored(transactionId, int(queue.size()), &reason)) {
            std::lock_guard lock(m_skippedMutex);
            m_numberTakenRecords += skipped;
            m_notSavedRecords += notSaved;
            ConfirmTerms(confirmed);
            return added;
        }
        // A transaction undone by a failure in it: that failure's words.
        if (broken && !lastFailure.isEmpty() && !Bank()->m_linkLost)
            reason = lastFailure;
        return noneKept(reason);
    }
    {
        std::lock_guard lock(m_skippedMutex);
        m_numberTakenRecords += skipped;
        m_notSavedRecords += notSaved;
    }
    ConfirmTerms(confirmed);
    return added;
}

QString Import::FailureReason(const CSQLConnection* bank, const QString& diagnostics)
{
    if (bank && bank->m_linkLost)
        return LinkLostReason();
    return QStringLiteral("serwer banku nie przyjął opisu (%1)").arg(Sql::ServerReason(diagnostics));
}

QString Import::LinkLostReason()
{
    return QStringLiteral("połączenie z serwerem zostało przerwane");
}

QString Import::RecordsWithReason(const QStringList& records, const QString& reason)
{
    return QStringLiteral("Rekordy nr %1: %2.").arg(records.join(QStringLiteral(", ")), reason);
}

QStringList Import::ReasonLines(const QList<NotSaved>& records)
{
    // Grouped by the reason, in the order each reason first came.
    QStringList reasons;
    QHash<QString, QStringList> byReason;
    for (const NotSaved& record : records) {
        if (!byReason.contains(record.reason))
            reasons << record.reason;
        byReason[record.reason] << record.record;
    }
    QStringList lines;
    for (const QString& reason : std::as_const(reasons))
        lines << RecordsWithReason(byReason.value(reason), reason);
    return lines;
}

QString Import::NotSavedNote(const QList<NotSaved>& records)
{
    return QStringLiteral("Nie zapisano opisów, których zapis się nie powiódł (opisów: %1).\n").arg(records.size())
           + ReasonLines(records).join(QLatin1Char('\n'));
}
