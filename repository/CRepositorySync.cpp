#include "CRepositorySync.h"

#include "CRepositorySchema.h"
#include "db/CSQLConnection.h"
#include "db/Convert.h"
#include "db/Logger.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

const QString kColumns = QStringLiteral("ID, NAZW, IMIE, NAZIM, KLASA, SZK, KOD, ADRES, TEL, HASLO, V, UWAGI, USERPR_ID, "
                                        "DATAPR, USERAM_ID, DATAAM, BD_ZRDLDN, BD_INFODB, BD_SPRZ, PESEL");

CRepositorySync::Row ToRow(const QStringList& c)
{
    CRepositorySync::Row r;
    if (c.size() < 20)
        return r;
    r.id = c[0].toInt();
    r.NAZW = c[1];
    r.IMIE = c[2];
    r.NAZIM = c[3];
    r.KLASA = c[4];
    r.SZK = c[5];
    r.KOD = c[6];
    r.ADRES = c[7];
    r.TEL = c[8];
    r.HASLO = c[9];
    r.V = c[10].toInt();
    r.UWAGI = c[11];
    r.USERPR_ID = c[12];
    r.DATAPR = c[13];
    r.USERAM_ID = c[14];
    r.DATAAM = c[15];
    r.BD_ZRDLDN = c[16];
    r.BD_INFODB = c[17];
    r.BD_SPRZ = c[18];
    r.PESEL = c[19];
    if (c.size() > 20)
        r.version = c[20];
    return r;
}

QString T(const QString& s) { return Sql::QuoteLiteral(s); }
// The library's lock held while new repository readers are taken in (one workstation at a time).
const QString kFreshPullLock = QStringLiteral("hashtextextended('vey.repository.freshpull', 0)");
// The condition that a row is still the version read (none when no version was read).
QString VersionGuard(const QString& version)
{
    return version.isEmpty() ? QString() : QStringLiteral(" AND xmin::text=") + T(version);
}
// The condition that an active reader's data go over no deleted reader's row (one deleted since it was read).
QString NotReviving(int v)
{
    return v != 0 ? QStringLiteral(" AND V <> 0") : QString();
}
// Empty codes and PESEL numbers are stored as NULL (they belong to nobody).
QString N(const QString& s) { return s.trimmed().isEmpty() ? QStringLiteral("NULL") : T(s); }
QString Id(const QString& s)
{
    bool ok = false;
    const int v = s.toInt(&ok);
    return ok && v > 0 ? QString::number(v) : QStringLiteral("NULL");
}

QString RTrim(QString s)
{
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s;
}

QString OrNone(const QString& s) { return s.isEmpty() ? QStringLiteral("brak") : s; }

QString Block(const CRepositorySync::Row& r)
{
    if (r.V == 0)
        return QStringLiteral("Czytelnik Usunięty\n");
    return QStringLiteral("Nazwisko imię: ") + r.NAZW + QLatin1Char(' ') + r.IMIE + QLatin1Char('\n') +
           QStringLiteral("Szkoła, klasa: ") + r.SZK + QStringLiteral(", ") + r.KLASA + QLatin1Char('\n') +
           QStringLiteral("Adres: ") + OrNone(r.ADRES) + QLatin1Char('\n') + QStringLiteral("Telefon: ") + OrNone(r.TEL) +
           QLatin1Char('\n') + QStringLiteral("Uwagi: ") + OrNone(r.UWAGI) + QLatin1Char('\n') +
           QStringLiteral("PESEL: ") + OrNone(r.PESEL) + QLatin1Char('\n');
}

QString DeletedKey(int id) { return QStringLiteral("ŻŻ") + QString::number(id); }

// A reader as the summary names him: name, first name and (class, school).
QString Named(const CRepositorySync::Row& r)
{
    QString name = r.NAZW + QLatin1Char(' ') + r.IMIE;
    if (!r.KLASA.isEmpty() || !r.SZK.isEmpty())
        name += QStringLiteral(" (") + r.KLASA + QStringLiteral(", ") + r.SZK + QLatin1Char(')');
    return name;
}

// Fills %1..%99 of an SQL text in one pass, so that a value holding "%n" is never filled again.
QString Fill(const QString& text, const QStringList& values)
{
    QString out;
    out.reserve(text.size() + 64 * values.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('%') && i + 1 < text.size() && text[i + 1].isDigit()) {
            qsizetype j = i + 1;
            int n = 0;
            while (j < text.size() && text[j].isDigit() && j < i + 3)
                n = n * 10 + text[j++].digitValue();
            if (n >= 1 && n <= values.size()) {
                out += values[n - 1];
                i = j - 1;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

QString Num(int v) { return QString::number(v); }

// The columns a synchronisation carries between a linked pair, decided one by one. The password goes to
// the repository only: the library keeps its own. Empty codes and PESEL numbers are stored as NULL.
struct Carried {
    const char* name;
    QString CRepositorySync::Row::*field;
    bool pulled;
    bool nullWhenEmpty;
};
const Carried kCarried[] = {
    {"NAZW", &CRepositorySync::Row::NAZW, true, false},           {"IMIE", &CRepositorySync::Row::IMIE, true, false},
    {"NAZIM", &CRepositorySync::Row::NAZIM, true, false},         {"KLASA", &CRepositorySync::Row::KLASA, true, false},
    {"SZK", &CRepositorySync::Row::SZK, true, false},             {"KOD", &CRepositorySync::Row::KOD, true, true},
    {"ADRES", &CRepositorySync::Row::ADRES, true, false},         {"TEL", &CRepositorySync::Row::TEL, true, false},
    {"HASLO", &CRepositorySync::Row::HASLO, false, false},        {"UWAGI", &CRepositorySync::Row::UWAGI, true, false},
    {"BD_ZRDLDN", &CRepositorySync::Row::BD_ZRDLDN, true, false}, {"BD_INFODB", &CRepositorySync::Row::BD_INFODB, true, false},
    {"BD_SPRZ", &CRepositorySync::Row::BD_SPRZ, true, false},     {"PESEL", &CRepositorySync::Row::PESEL, true, true},
};

// The agreed data of a pair as the link records them: column -> value; a column not there is not known.
QHash<QString, QString> AgreedValues(const QString& json)
{
    QHash<QString, QString> values;
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    for (auto it = o.begin(); it != o.end(); ++it)
        if (it.value().isString())
            values.insert(it.key(), it.value().toString());
    return values;
}

QString AgreedText(const QHash<QString, QString>& values)
{
    QJsonObject o;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        o.insert(it.key(), it.value());
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The record of a row pushed or pulled whole: every column agreed.
QString AgreedOf(const CRepositorySync::Row& r)
{
    QHash<QString, QString> values;
    for (const Carried& c : kCarried)
        values.insert(QLatin1String(c.name), r.*c.field);
    return AgreedText(values);
}

// The later of two change dates (an empty one is none).
QString Later(const QString& a, const QString& b)
{
    const QString x = RTrim(a), y = RTrim(b);
    return x.toUtf8() >= y.toUtf8() ? x : y;
}

// The school year of a promotion mark ("2026-06-26": 2026).
QString SchoolYearOf(const QString& end) { return RTrim(end).left(4); }

// The class a promotion makes of a class ("3b": "4b", case folded); "" when no promotion moves it.
QString NextClassFolded(const QString& klasa)
{
    return klasa.isEmpty() || klasa.at(0) < QLatin1Char('1') || klasa.at(0) > QLatin1Char('8')
               ? QString()
               : (QString(QChar(klasa.at(0).unicode() + 1)) + klasa.mid(1)).toCaseFolded();
}

// The key of the link's record under which a library keeps its decision on the pupil's deletion: "0" once the
// deletion was this library's too (its own, carried to the repository, or another's it took).
const QString kDeletionDecided = QStringLiteral("V");

} // namespace

CRepositorySync::Pass CRepositorySync::DecidePass(const QString& libraryStamp, const QString& repositoryStamp)
{
    if (DaysBetween(libraryStamp, repositoryStamp) == 0)
        return Pass::Local;
    return repositoryStamp.toUtf8() > libraryStamp.toUtf8() ? Pass::CentralPull : Pass::Nothing;
}

CRepositorySync::ReaderAction CRepositorySync::DecideReader(const QString& repositoryDataam, const QString& libraryDataam)
{
    const QString r = RTrim(repositoryDataam), l = RTrim(libraryDataam);
    if (r.size() == 10 && l.isEmpty())
        return ReaderAction::Pull;
    if (r.isEmpty() && l.size() == 10)
        return ReaderAction::Push;
    if (r.size() == 10 && l.size() == 10 && r != l)
        return l.toUtf8() <= r.toUtf8() ? ReaderAction::Pull : ReaderAction::Push;
    return ReaderAction::Compare;
}

CRepositorySync::StampAction CRepositorySync::DecideStamp(const QString& repositoryStamp, const QString& libraryStamp)
{
    if (DaysBetween(repositoryStamp, libraryStamp) == 0)
        return StampAction::None;
    const QByteArray r = repositoryStamp.toUtf8(), l = libraryStamp.toUtf8();
    if (r > l)
        return StampAction::CopyToLibrary;
    if (r < l)
        return StampAction::CopyToRepository;
    return StampAction::None;
}

CRepositorySync::CRepositorySync(CSQLConnection* repository, CSQLConnection* library, int school,
                                 const QString& libraryStamp)
    : m_repo(repository), m_lib(library), m_school(school), m_libraryStamp(libraryStamp)
{
}

int CRepositorySync::Ask(const QString& text, unsigned flags)
{
    return m_ask ? m_ask(text, flags) : Vey::DefaultAnswer(flags);
}

void CRepositorySync::Error(const Row& r, const QString& what, const QString& detail)
{
    QString line = Named(r) + QStringLiteral(": ") + what;
    const QString d = detail.trimmed();
    if (!d.isEmpty())
        line += QStringLiteral(" [") + d.section(QLatin1Char('\n'), 0, 2).simplified() + QLatin1Char(']');
    m_errors << line;
}

bool CRepositorySync::Run()
{
    if (!m_repo->IsConnected() && !m_repo->Open()) {
        m_errors << QStringLiteral("Brak połączenia z centralnym repozytorium.");
        return false;
    }
    // A repository of an earlier release gets the key of one link per library reader first; without it the
    // run goes on as before.
    QString error;
    QStringList duplicates;
    if (!CRepositorySchema::Complete(m_repo, &error, &duplicates))
        Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"))
            .WriteLine(QStringLiteral("[Repozytorium] Nie utworzono klucza czytelników: ") + error.simplified());
    // One pupil taken in twice before the repository had the key: the librarian is shown them and merges
    // them into one (the key is then made); those left apart are named in the summary.
    if (!duplicates.isEmpty()) {
        QStringList lines, numbers;
        if (CRepositorySchema::Duplicates(m_repo, lines, nullptr, &numbers)) {
            bool merged = false;
            for (qsizetype i = 0; i < lines.size(); ++i) {
                QString why;
                if (Ask(QStringLiteral("W repozytorium jest kilku czytelników o tym samym numerze PESEL: %1.\n\nCzy połączyć "
                                       "ich w jednego czytelnika (pierwszego z nich)?").arg(lines[i]),
                        Vey::MB_YESNO | Vey::MB_ICONQUESTION | Vey::MB_DEFBUTTON2) == Vey::IDYES) {
                    if (CRepositorySchema::MergeSamePesel(m_repo, numbers[i], &why)) {
                        merged = true;
                        continue;
                    }
                    m_errors << QStringLiteral("Nie połączono czytelników o numerze PESEL %1").arg(numbers[i]) +
                                    (why.isEmpty() ? QString() : QStringLiteral(": ") + why.simplified());
                }
                m_notes << QStringLiteral("W repozytorium jest kilku czytelników o tym samym numerze PESEL (należy ich "
                                          "połączyć w jednego): ") + lines[i];
            }
            if (merged)
                (void)CRepositorySchema::Complete(m_repo);
        }
    }
    bool agreed = false;
    m_agreedColumn = CRepositorySchema::HasAgreedData(m_repo, agreed) && agreed;
    Synchronize();
    if (m_repo->m_linkLost) {
        m_errors << QStringLiteral("Połączenie z centralnym repozytorium zostało przerwane.");
        return false;
    }
    if (!m_stop)
        UpdateAllArrears();
    // The stamps are brought into line only after a complete run, so that a stopped run is continued by the next.
    if (!m_stop)
        StampSchool();
    return true;
}

bool CRepositorySync::RepositoryStamp(QString& datam)
{
    datam.clear();
    return Sql::Scalar(m_repo, QStringLiteral("SELECT DATAM FROM uSzkola WHERE id = %1").arg(m_school), datam);
}

Loaded CRepositorySync::LoadLibraryRow(int id, Row& row)
{
    QList<QStringList> rows;
    if (!Sql::Rows(m_lib, QStringLiteral("SELECT %1, xmin::text FROM uCZYTL WHERE ID = %2").arg(kColumns, Num(id)), rows))
        return Loaded::Failed;
    if (rows.isEmpty())
        return Loaded::NoRow;
    row = ToRow(rows.first());
    return Loaded::Row;
}

Loaded CRepositorySync::LoadRepositoryRow(int id, Row& row)
{
    QList<QStringList> rows;
    if (!Sql::Rows(m_repo, QStringLiteral("SELECT %1, xmin::text FROM uCzytl WHERE ID = %2").arg(kColumns, Num(id)), rows))
        return Loaded::Failed;
    if (rows.isEmpty())
        return Loaded::NoRow;
    row = ToRow(rows.first());
    return Loaded::Row;
}

bool CRepositorySync::LinkOf(int libraryId, int& repoId, QString& repoDataam, QString* error, QString* repoVersion)
{
    repoId = 0;
    repoDataam.clear();
    if (repoVersion)
        repoVersion->clear();
    QList<QStringList> link;
    if (!Sql::Rows(m_repo, Fill(QStringLiteral("SELECT cz.ID, cz.DATAAM, cz.xmin::text, %3 FROM uCzytl cz JOIN uSzkCzytl sc ON "
                                               "cz.ID = sc.ID_CZ WHERE sc.ID_SZK = %1 AND sc.ID_CZ_LOKAL = %2 ORDER BY cz.ID"),
                                {Num(m_school), Num(libraryId),
                                 m_agreedColumn ? QStringLiteral("COALESCE(sc.DANE_SYNC, '')") : QStringLiteral("''")}),
                   link, error))
        return false;
    if (!link.isEmpty()) {
        repoId = link.first().value(0).toInt();
        repoDataam = link.first().value(1);
        if (repoVersion)
            *repoVersion = link.first().value(2);
        m_agreed.insert(repoId, link.first().value(3));
    }
    return true;
}

bool CRepositorySync::HasLoans(int libraryId)
{
    int n = 0;
    // An unanswered question counts as "has loans": nobody is anonymised on a guess.
    if (!Sql::ScalarInt(m_lib, QStringLiteral("SELECT count(*) FROM uWYPOZ WHERE CZ_ID = %1").arg(libraryId), n))
        return true;
    return n > 0;
}

void CRepositorySync::Synchronize()
{
    QString datam;
    if (!RepositoryStamp(datam)) {
        m_errors << QStringLiteral("Nie można odczytać znacznika zmian placówki w repozytorium.");
        return;
    }
    const Pass pass = DecidePass(m_libraryStamp, datam);
    if (pass == Pass::Nothing)
        return;
    // This library's last promotion, and whether the repository records promotions: a class another
    // library's promotion moved waits for this library's own.
    QList<QStringList> promotion;
    int recorded = 0;
    if (!Sql::Rows(m_lib, QStringLiteral("SELECT COALESCE(PAR_CHR, ''), COALESCE(PAR_INT, 1) FROM PARAM WHERE PAR_ID = 46"), promotion) ||
        !Sql::ScalarInt(m_repo, QStringLiteral("SELECT CAST(to_regclass('upromocja') IS NOT NULL AS integer)"), recorded)) {
        m_errors << QStringLiteral("Nie można odczytać znacznika promocji.");
        return;
    }
    m_promotedEnd = promotion.isEmpty() ? QString() : RTrim(promotion.first().value(0));
    m_promotedYear = SchoolYearOf(m_promotedEnd);
    m_promotionPending = !promotion.isEmpty() && promotion.first().value(1).toInt() == 0;
    m_promotionsRecorded = recorded == 1;
    m_centralPass = pass == Pass::CentralPull;

    if (pass == Pass::CentralPull) {
        // Every repository reader of the school: changes made centrally since this library's stamp win,
        // except over a library reader changed later still (that one goes back to the repository).
        QList<QStringList> links;
        if (!Sql::Rows(m_repo, QStringLiteral("SELECT cz.ID, sc.ID_CZ_LOKAL, cz.DATAAM, cz.xmin::text FROM uCzytl cz JOIN uSzkCzytl sc "
                                              "ON cz.ID = sc.ID_CZ WHERE sc.ID_SZK = %1 ORDER BY cz.ID").arg(m_school),
                       links)) {
            m_errors << QStringLiteral("Nie można odczytać czytelników placówki z repozytorium.");
            return;
        }
        Range(int(links.size()));
        int i = 0;
        for (const QStringList& l : links) {
            if (m_stop)
                return;
            const int repoId = l[0].toInt();
            const int libId = l[1].toInt();
            Row local;
            const Loaded read = libId > 0 ? LoadLibraryRow(libId, local) : Loaded::NoRow;
            if (read == Loaded::Failed) {
                // Not read is not missing: the library's reader is neither overwritten nor compared.
                m_errors << QStringLiteral("Nie można odczytać czytelnika biblioteki (id = %1): nie zsynchronizowano.").arg(libId);
            } else if (read == Loaded::Row) {
                SyncLinked(local, 0, QString());
            } else {
                PullReader(libId, repoId);
            }
            Pos(++i);
        }
        return;
    }

    // Local pass: every library reader, deleted ones included, against his linked repository reader. The
    // deleted ones go first: a pupil entered twice, whose second entry was deleted and whose first was taken
    // back, is active again in the repository only once the second entry's repository reader, of the same
    // PESEL, is deleted there.
    QList<QStringList> locals;
    if (!Sql::Rows(m_lib, QStringLiteral("SELECT %1, xmin::text FROM uCZYTL ORDER BY CASE WHEN V = 1 THEN 1 ELSE 0 END, ID").arg(kColumns),
                   locals)) {
        m_errors << QStringLiteral("Nie można odczytać czytelników biblioteki.");
        return;
    }
    // The linked repository readers as they are now, each with its row version: a pair found alike in both
    // reads needs no further statement.
    QList<QStringList> linkRows;
    if (!Sql::Rows(m_repo, Fill(QStringLiteral("SELECT sc.ID_CZ_LOKAL, %1, cz.xmin::text, %3 FROM uSzkCzytl sc JOIN uCzytl cz ON "
                                               "cz.ID = sc.ID_CZ WHERE sc.ID_SZK = %2 AND sc.ID_CZ_LOKAL <> 0"),
                                {QStringLiteral("cz.") + QString(kColumns).replace(QStringLiteral(", "), QStringLiteral(", cz.")),
                                 Num(m_school), m_agreedColumn ? QStringLiteral("COALESCE(sc.DANE_SYNC, '')") : QStringLiteral("''")}),
                   linkRows)) {
        m_errors << QStringLiteral("Nie można odczytać powiązań czytelników z repozytorium.");
        return;
    }
    QHash<int, Row> links;
    for (const QStringList& l : linkRows) {
        const Row repo = ToRow(l.mid(1, 21));
        links.insert(l[0].toInt(), repo);
        m_agreed.insert(repo.id, l.value(22));
    }

    Range(int(locals.size()));
    // New library readers go to the repository a block at a time (PushBlock); those it leaves, and every
    // linked reader, reader by reader in the library's order. The blocks start at one reader and double, so
    // that a Stop takes effect after at most as many readers again as the run had done.
    constexpr qsizetype kPushBlock = 512;
    QSet<int> pushed;
    qsizetype blockEnd = 0, blockSize = 1;
    for (qsizetype i = 0; i < locals.size(); ++i) {
        if (m_stop)
            return;
        if (i == blockEnd) {
            blockEnd = qMin(i + blockSize, locals.size());
            blockSize = qMin(blockSize * 2, kPushBlock);
            QList<Row> block;
            for (qsizetype j = i; j < blockEnd; ++j) {
                Row r = ToRow(locals[j]);
                if (r.V == 1 && !links.contains(r.id))
                    block.append(std::move(r));
            }
            pushed = PushBlock(block);
        }
        const Row local = ToRow(locals[i]);
        const auto link = links.constFind(local.id);
        if (link == links.cend()) {
            // Linked meanwhile (another workstation of this library pushed him): decided as a linked pair.
            if (local.V == 1 && !pushed.contains(local.id) && PushRow(local, true, false, 0, QString()) == Write::Changed)
                SyncLinked(local, 0, QString());
        } else {
            SyncLinked(local, link->id, link->DATAAM, &*link);
        }
        Pos(int(i + 1));
    }

    // Readers created centrally for this school that the library does not have yet.
    const auto readFresh = [this](QList<QStringList>& fresh) {
        if (Sql::Rows(m_repo, QStringLiteral("SELECT %1 FROM uCzytl cz JOIN uSzkCzytl sc ON cz.ID = sc.ID_CZ WHERE "
                                             "sc.ID_SZK = %2 AND sc.ID_CZ_LOKAL = 0 AND cz.V = 1 ORDER BY cz.ID")
                                  .arg(QStringLiteral("cz.") + QString(kColumns).replace(QStringLiteral(", "), QStringLiteral(", cz.")),
                                       Num(m_school)),
                      fresh))
            return true;
        m_errors << QStringLiteral("Nie można odczytać nowych czytelników repozytorium.");
        return false;
    };
    QList<QStringList> fresh;
    if (!readFresh(fresh))
        return;
    if (fresh.isEmpty())
        return;
    Range(int(fresh.size()));
    // Two workstations of the library taking in the new readers at once: one waits for the other and then
    // takes in what is still to be taken; the readers the other one took in are named as such.
    if (!Sql::Exec(m_lib, QStringLiteral("SELECT pg_advisory_lock(%1)").arg(kFreshPullLock))) {
        m_errors << QStringLiteral("Nie można odczytać nowych czytelników repozytorium.");
        return;
    }
    QList<QStringList> still;
    if (readFresh(still)) {
        QSet<int> left;
        for (const QStringList& c : std::as_const(still))
            left.insert(c.value(0).toInt());
        for (const QStringList& c : std::as_const(fresh)) {
            if (left.contains(c.value(0).toInt()))
                continue;
            const Row r = ToRow(c);
            m_notes << r.NAZW + QLatin1Char(' ') + r.IMIE + QStringLiteral(" (") + r.KLASA + QStringLiteral(", ") + r.SZK +
                           QStringLiteral("): czytelnika przeniosło do biblioteki w tym czasie inne stanowisko");
        }
        PullFresh(still);
    }
    (void)Sql::Exec(m_lib, QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kFreshPullLock));
}

void CRepositorySync::PullFresh(const QList<QStringList>& fresh)
{
    constexpr qsizetype kBlock = 200;
    Range(int(fresh.size()));
    for (qsizetype start = 0; start < fresh.size(); start += kBlock) {
        if (m_stop)
            return;
        QList<Row> block;
        for (qsizetype i = start; i < qMin(start + kBlock, fresh.size()); ++i)
            block.append(ToRow(fresh[i]));
        if (!PullBlock(block)) {
            for (const Row& r : block) {
                if (m_stop)
                    return;
                PullRow(0, r);
            }
        }
        Pos(int(start + block.size()));
    }
}

bool CRepositorySync::PullBlock(const QList<Row>& block)
{
    const QString today = T(DateFromToday(0));
    QStringList values;
    for (const Row& r : block) {
        if (r.V != 1)
            return false;
        values << QLatin1Char('(') +
                      QStringList{T(r.NAZW), T(r.IMIE), T(r.NAZIM), T(r.KLASA), T(r.SZK), N(r.KOD.trimmed()), T(r.ADRES),
                                  T(r.TEL), T(r.HASLO), Num(r.V), T(r.UWAGI), today, T(r.DATAAM), T(r.BD_ZRDLDN),
                                  T(r.BD_INFODB), T(r.BD_SPRZ), N(r.PESEL)}
                          .join(QStringLiteral(", ")) +
                      QLatin1Char(')');
    }
    // The checks of a single pull, each reader against the library as it is and against the readers of the
    // block before him (the unique keys of the library turn those away).
    QList<QStringList> inserted;
    if (!Sql::Rows(m_lib,
                   QStringLiteral("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK, KOD, ADRES, TEL, HASLO, V, UWAGI, DATAPR, "
                                  "DATAAM, BD_ZRDLDN, BD_INFODB, BD_SPRZ, PESEL) SELECT v.* FROM (VALUES %1) AS v (NAZW, IMIE, "
                                  "NAZIM, KLASA, SZK, KOD, ADRES, TEL, HASLO, V, UWAGI, DATAPR, DATAAM, BD_ZRDLDN, BD_INFODB, "
                                  "BD_SPRZ, PESEL) WHERE NOT EXISTS (SELECT 1 FROM uCZYTL c WHERE v.KOD <> '' AND "
                                  "c.KOD = CAST(v.KOD AS citext)) AND NOT EXISTS (SELECT 1 FROM ZASOB z WHERE v.KOD <> '' AND "
                                  "z.ZAS_BARCOD = CAST(v.KOD AS citext)) AND NOT EXISTS (SELECT 1 FROM uCZYTL c WHERE c.V = 1 "
                                  "AND c.NAZIM = CAST(v.NAZIM AS citext) AND c.KLASA = CAST(v.KLASA AS citext) AND "
                                  "c.SZK = CAST(v.SZK AS citext)) ON CONFLICT DO NOTHING RETURNING ID, NAZIM, KLASA, SZK")
                       .arg(values.join(QStringLiteral(", "))),
                   inserted))
        return false;
    // A new reader's name key, class and school are his alone among the active readers: they tell which
    // repository reader each new library id belongs to.
    const auto key = [](const QString& nazim, const QString& klasa, const QString& szk) {
        return nazim + QLatin1Char('\t') + klasa + QLatin1Char('\t') + szk;
    };
    QHash<QString, int> newIds;
    for (const QStringList& c : inserted)
        newIds.insert(key(c.value(1), c.value(2), c.value(3)), c.value(0).toInt());
    QList<QPair<const Row*, int>> taken;
    QList<const Row*> refused;
    for (const Row& r : block) {
        const int id = newIds.take(key(r.NAZIM, r.KLASA, r.SZK));
        if (id > 0)
            taken.append({&r, id});
        else
            refused.append(&r);
    }
    QStringList links;
    for (const auto& t : taken)
        links << QLatin1Char('(') + Num(m_school) + QStringLiteral(", ") + Num(t.first->id) + QStringLiteral(", ") +
                     Num(t.second) + (m_agreedColumn ? QStringLiteral(", ") + T(AgreedOf(*t.first)) : QString()) + QLatin1Char(')');
    const QString upsert = QStringLiteral(" ON CONFLICT (ID_SZK, ID_CZ) DO UPDATE SET ID_CZ_LOKAL = EXCLUDED.ID_CZ_LOKAL") +
                           (m_agreedColumn ? QStringLiteral(", DANE_SYNC = EXCLUDED.DANE_SYNC") : QString());
    const QString into = m_agreedColumn ? QStringLiteral("INSERT INTO uSzkCzytl (ID_SZK, ID_CZ, ID_CZ_LOKAL, DANE_SYNC) VALUES ")
                                        : QStringLiteral("INSERT INTO uSzkCzytl (ID_SZK, ID_CZ, ID_CZ_LOKAL) VALUES ");
    if (!links.isEmpty() && !Sql::Exec(m_repo, into + links.join(QStringLiteral(", ")) + upsert)) {
        // Link by link: a reader whose link cannot be written leaves the library again, or the next run
        // would take him in twice.
        for (qsizetype i = 0; i < taken.size(); ++i) {
            QString error;
            if (Sql::Exec(m_repo, into + links[i] + upsert, &error)) {
                ++m_pulled;
                continue;
            }
            (void)Sql::Exec(m_lib, QStringLiteral("DELETE FROM uCZYTL WHERE ID = %1").arg(taken[i].second));
            Error(*taken[i].first, QStringLiteral("nie zapisano powiązania w repozytorium"), error);
        }
    } else {
        m_pulled += int(taken.size());
    }
    // The checks turned these away: reader by reader, each with its own reason.
    for (const Row* r : refused)
        PullRow(0, *r);
    return true;
}

void CRepositorySync::SyncLinked(Row local, int repoId, QString repoDataam, const Row* repoRead)
{
    // The repository reader's row version read with his change date (empty: not known, then read with the link).
    QString repoVersion = repoRead && repoRead->id == repoId ? repoRead->version : QString();
    if (repoVersion.isEmpty())
        repoId = 0;
    for (int attempt = 0; attempt < 3; ++attempt, repoRead = nullptr) {
        if (repoId == 0) {
            QString error;
            if (!LinkOf(local.id, repoId, repoDataam, &error, &repoVersion) || repoId == 0) {
                Error(local, QStringLiteral("nie zapisano w repozytorium"), error);
                return;
            }
        }
        if (SyncLinkedOnce(local, repoId, repoDataam, repoVersion, repoRead) != Write::Changed)
            return;
        // A side changed after its change date was read: both are read again and the pair decided anew.
        if (LoadLibraryRow(local.id, local) != Loaded::Row)
            return;
        repoId = 0;
    }
    Error(local, QStringLiteral("nie zsynchronizowano: dane czytelnika zmieniały się w trakcie synchronizacji"));
}

CRepositorySync::Write CRepositorySync::SyncLinkedOnce(const Row& local, int repoId, const QString& repoDataam,
                                                      const QString& repoVersion, const Row* repoRead)
{
    Row current;
    if (repoRead && repoRead->id == repoId) {
        current = *repoRead;
    } else {
        const Loaded read = LoadRepositoryRow(repoId, current);
        if (read == Loaded::Failed)
            Error(local, QStringLiteral("nie można odczytać czytelnika z repozytorium"));
        if (read != Loaded::Row)
            return Write::NotWritten;
    }
    // Two active readers: column by column.
    if (local.V != 0 && current.V != 0)
        return MergeLinked(local, current);
    if (local.V == 0) {
        // Deleted on both sides: the deletion is this library's decision too, and nothing is written.
        if (current.V == 0) {
            RecordDeletion(repoId);
            return Write::NotWritten;
        }
        // Deleted here and active in the repository: the deletion goes there once. Once it went (the link
        // records it), the reader active there again was taken back by another library's decision (its "Nie",
        // its loans) or the repository window: this library's reader stays deleted and the repository's stays.
        if (AgreedValues(m_agreed.value(repoId)).value(kDeletionDecided) == QLatin1String("0"))
            return Write::NotWritten;
        return CarryDeletion(local, current);
    }
    // A deletion on either side: the side written must still be the row version read with its change date.
    switch (DecideReader(repoDataam, local.DATAAM)) {
    case ReaderAction::Pull: {
        Row repo;
        if (LoadRepositoryRow(repoId, repo) != Loaded::Row)
            return Write::NotWritten;
        return PullRow(local.id, repo, &local.DATAAM, local.version);
    }
    case ReaderAction::Push: return PushRow(local, false, false, repoId, repoDataam, repoVersion);
    case ReaderAction::Compare: break;
    }
    // Alike as the run read both sides: nothing to ask, nothing to write (a change made since then dates its
    // row and is decided by the next run).
    if (repoRead && repoRead->id == repoId && !PersonalDataDiffer(*repoRead, local))
        return Write::NotWritten;
    // Both sides as the question shows them, with their row versions: the side that is written must still be
    // that version when the answer comes, or an edit made while the question was open would be lost.
    Row shown;
    if (LoadLibraryRow(local.id, shown) != Loaded::Row)
        return Write::NotWritten;
    if (RTrim(shown.DATAAM) != RTrim(local.DATAAM))
        return Write::Changed;
    Row repo;
    const bool differ = ComparePersonalData(repoId, shown, repo);
    if (repo.id != 0 && RTrim(repo.DATAAM) != RTrim(repoDataam))
        return Write::Changed;
    if (!differ)
        return Write::NotWritten;
    if (repo.V == 0 && HasLoans(shown.id)) {
        Ask(PersonalDataMessage(repo, shown, true), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        const Write w = Restore(shown, repo);
        if (w == Write::Done)
            m_notes << shown.NAZW + QLatin1Char(' ') + shown.IMIE +
                           QStringLiteral(": czytelnik posiada wypożyczenia, dane przywrócono do repozytorium");
        return w;
    }
    // A deletion is not a question of which data are right.
    if ((repo.V == 0) != (shown.V == 0))
        return CarryDeletion(shown, repo);
    // Either side's answer writes over the other's data: Cancel, which keeps both, is the default button.
    const int answer =
        Ask(PersonalDataMessage(repo, shown, false), Vey::MB_YESNOCANCEL | Vey::MB_ICONQUESTION | Vey::MB_DEFBUTTON3);
    if (answer == Vey::IDYES)
        return PullRow(shown.id, repo, &shown.DATAAM, shown.version);
    if (answer == Vey::IDNO)
        return PushRow(shown, false, true, repoId, repo.DATAAM, repo.version);
    return Write::NotWritten;
}

CRepositorySync::Write CRepositorySync::Restore(const Row& local, const Row& deleted)
{
    // The same pupil entered anew in the repository meanwhile (the question was open): linked to him instead.
    if (const Write w = RelinkToActive(local, deleted.id); w != Write::NotWritten)
        return w;
    return PushRow(local, false, true, deleted.id, deleted.DATAAM, deleted.version, true);
}

void CRepositorySync::RecordDeletion(int repoId, bool deleted)
{
    if (!m_agreedColumn)
        return;
    QHash<QString, QString> values = AgreedValues(m_agreed.value(repoId));
    if (values.contains(kDeletionDecided) == deleted)
        return;
    if (deleted)
        values.insert(kDeletionDecided, QStringLiteral("0"));
    else
        values.remove(kDeletionDecided);
    const QString text = AgreedText(values);
    if (Sql::Exec(m_repo, Fill(QStringLiteral("UPDATE uSzkCzytl SET DANE_SYNC = %1 WHERE ID_SZK = %2 AND ID_CZ = %3"),
                               {T(text), Num(m_school), Num(repoId)})))
        m_agreed.insert(repoId, text);
}

CRepositorySync::Write CRepositorySync::RelinkToActive(const Row& local, int deletedId)
{
    const QString pesel = local.PESEL.trimmed();
    if (pesel.isEmpty() || !m_repo || m_repo->InTransaction())
        return Write::NotWritten;
    QString active;
    bool none = true;
    if (!Sql::Scalar(m_repo, Fill(QStringLiteral("SELECT ID FROM uCzytl WHERE V = 1 AND PESEL = %1 AND ID <> %2 ORDER BY ID LIMIT 1"),
                                  {T(pesel), Num(deletedId)}),
                     active, &none) ||
        none || active.toInt() < 1)
        return Write::NotWritten;
    // The link moves to him in one step: an offer of him to this school not taken yet goes, a link of him to
    // another reader of this library leaves the link as it is.
    QString moved;
    bool unmoved = true;
    const bool ok = m_repo->BeginTrans() &&
                    Sql::Exec(m_repo, Fill(QStringLiteral("DELETE FROM uSzkCzytl WHERE ID_SZK = %1 AND ID_CZ = %2 AND ID_CZ_LOKAL = 0"),
                                           {Num(m_school), active})) &&
                    Sql::Scalar(m_repo, Fill(QStringLiteral("UPDATE uSzkCzytl SET ID_CZ = %2%5 WHERE ID_SZK = %1 AND ID_CZ = %3 AND "
                                                            "ID_CZ_LOKAL = %4 AND NOT EXISTS (SELECT 1 FROM uSzkCzytl o WHERE "
                                                            "o.ID_SZK = %1 AND o.ID_CZ = %2) RETURNING ID_CZ"),
                                             {Num(m_school), active, Num(deletedId), Num(local.id),
                                              m_agreedColumn ? QStringLiteral(", DANE_SYNC = NULL") : QString()}),
                                moved, &unmoved);
    if (!ok || unmoved || !m_repo->CommitTrans() || m_repo->m_linkLost) {
        if (m_repo->InTransaction())
            (void)m_repo->RollbackTrans();
        return Write::NotWritten;
    }
    m_agreed.remove(deletedId);
    m_notes << Named(local) + QStringLiteral(": czytelnik usunięty w repozytorium jest tam ponownie wpisany; powiązano z "
                                             "czytelnikiem repozytorium o tym samym numerze PESEL");
    return Write::Changed;
}

void CRepositorySync::RecordPromotion(int repoId, const QString& written, const QString& before)
{
    if (!m_promotionsRecorded || m_promotedEnd.isEmpty() || NextClassFolded(before).isEmpty() ||
        written.toCaseFolded() != NextClassFolded(before) || PromotedYearOf(repoId).toUtf8() >= m_promotedYear.toUtf8())
        return;
    if (!Sql::Exec(m_repo, Fill(QStringLiteral("INSERT INTO uPromocja (ID_CZ, ROK) VALUES (%1, %2) ON CONFLICT DO NOTHING"),
                                {Num(repoId), T(m_promotedEnd)})))
        m_errors << QStringLiteral("Nie zapisano w repozytorium promocji czytelnika (id = %1).").arg(repoId);
}

bool CRepositorySync::RecordPromotionOfNew(int repoId, const QString& klasa, QString& error)
{
    if (!m_promotionsRecorded || m_promotedEnd.isEmpty() || NextClassFolded(klasa).isEmpty())
        return true;
    return Sql::Exec(m_repo, Fill(QStringLiteral("INSERT INTO uPromocja (ID_CZ, ROK) VALUES (%1, %2) ON CONFLICT DO NOTHING"),
                                  {Num(repoId), T(m_promotedEnd)}),
                     &error);
}

QString CRepositorySync::PromotedYearOf(int repoId)
{
    QString year;
    if (!m_promotionsRecorded ||
        !Sql::Scalar(m_repo, QStringLiteral("SELECT COALESCE(max(ROK), '') FROM uPromocja WHERE ID_CZ = %1").arg(repoId), year))
        return QString();
    return SchoolYearOf(year);
}

void CRepositorySync::RecordAgreed(int repoId, const Row& local, const Row& repo)
{
    if (!m_agreedColumn)
        return;
    QHash<QString, QString> values = AgreedValues(m_agreed.value(repoId));
    for (const Carried& c : kCarried)
        if (local.*c.field == repo.*c.field)
            values.insert(QLatin1String(c.name), local.*c.field);
    // Both active: a deletion decided before is over (the reader was taken back on both sides).
    values.remove(kDeletionDecided);
    const QString text = AgreedText(values);
    if (text == m_agreed.value(repoId))
        return;
    // A record not written leaves the columns to the change dates next time, as before it was kept.
    if (Sql::Exec(m_repo, Fill(QStringLiteral("UPDATE uSzkCzytl SET DANE_SYNC = %1 WHERE ID_SZK = %2 AND ID_CZ = %3"),
                               {T(text), Num(m_school), Num(repoId)})))
        m_agreed.insert(repoId, text);
}

CRepositorySync::Write CRepositorySync::MergeLinked(const Row& local, const Row& repo)
{
    const QHash<QString, QString> agreed = AgreedValues(m_agreed.value(repo.id));
    const ReaderAction byDate = DecideReader(repo.DATAAM, local.DATAAM);
    // A class another library's promotion moved, in a school year this library has not promoted yet: this
    // library's promotion moves its reader; until then the two classes stay as they are.
    const auto nextClass = NextClassFolded;
    const QString promoted = local.KLASA != repo.KLASA ? PromotedYearOf(repo.id) : QString();
    const bool promotedElsewhere = !promoted.isEmpty() && m_promotedYear.toUtf8() < promoted.toUtf8() &&
                                   repo.KLASA.toCaseFolded() == nextClass(local.KLASA);
    // This library's own promotion that the repository has not followed yet: the class goes there.
    const bool promotedHere = m_promotionPending && promoted.isEmpty() && !nextClass(repo.KLASA).isEmpty() &&
                              local.KLASA.toCaseFolded() == nextClass(repo.KLASA);
    // This library's promotion of a school year the repository had already promoted the reader for, over the
    // class it had agreed on with the repository (a library that did not promote the year before took the
    // class from there): the promotion moved him a second time, and he takes the repository's class again.
    const bool promotedTwice = !promoted.isEmpty() && m_promotedYear == promoted && !nextClass(repo.KLASA).isEmpty() &&
                               local.KLASA.toCaseFolded() == nextClass(repo.KLASA);
    // A pair not agreed on a class yet (linked just now: the pupil entered anew elsewhere, linked by his
    // PESEL) where this library's promotion of the school year moved its reader and the repository's reader,
    // a class behind, was not promoted that year: the promotion's class goes there (and is recorded), as
    // it would have gone had the two been linked when the library promoted.
    const bool promotedHereFirst = !m_promotedYear.isEmpty() && !nextClass(repo.KLASA).isEmpty() &&
                                   promoted.toUtf8() < m_promotedYear.toUtf8() && !agreed.contains(QStringLiteral("KLASA")) &&
                                   local.KLASA.toCaseFolded() == nextClass(repo.KLASA);
    enum class Way { Keep, Push, Pull, Ask };
    QList<const Carried*> push, pull, asked;
    for (const Carried& c : kCarried) {
        const QString l = local.*c.field, r = repo.*c.field;
        if (l == r)
            continue;
        const QString name = QLatin1String(c.name);
        const bool known = agreed.contains(name);
        const QString a = agreed.value(name);
        Way way = Way::Ask;
        if (known && r == a)
            way = Way::Push;
        else if (known && l == a)
            way = Way::Pull;
        else
            way = byDate == ReaderAction::Pull ? Way::Pull : byDate == ReaderAction::Push ? Way::Push : m_centralPass ? Way::Pull : Way::Ask;
        if (name == QLatin1String("KLASA")) {
            if (promotedHere || promotedHereFirst)
                way = Way::Push;
            else if (promotedTwice && known && r == a)
                way = Way::Pull;
            else if (promotedElsewhere && (way == Way::Pull || !known || l == a))
                way = Way::Keep;
        }
        if (way == Way::Pull && !c.pulled)
            way = Way::Keep;
        if (way == Way::Push)
            push << &c;
        else if (way == Way::Pull)
            pull << &c;
        else if (way == Way::Ask)
            asked << &c;
    }
    if (!asked.isEmpty()) {
        // The same day on both sides: the librarian says which data are right, for these columns only (but
        // for the personal data, whose question it is, they stay as they are).
        bool personal = false;
        for (const Carried* c : std::as_const(asked))
            personal = personal || (QByteArray(c->name) != "NAZIM" && QByteArray(c->name) != "KOD" &&
                                    QByteArray(c->name) != "HASLO" && !QByteArray(c->name).startsWith("BD_"));
        const int answer = personal ? Ask(PersonalDataMessage(repo, local, false),
                                          Vey::MB_YESNOCANCEL | Vey::MB_ICONQUESTION | Vey::MB_DEFBUTTON3)
                                    : Vey::IDCANCEL;
        for (const Carried* c : std::as_const(asked)) {
            if (answer == Vey::IDYES && c->pulled)
                pull << c;
            else if (answer == Vey::IDNO)
                push << c;
        }
    }
    // Alike: only the change dates are brought into step (each side only while it is the version read, so
    // that a change made since is read and decided).
    if (push.isEmpty() && pull.isEmpty() && RTrim(local.DATAAM) == RTrim(repo.DATAAM)) {
        RecordAgreed(repo.id, local, repo);
        return Write::NotWritten;
    }
    // The pair as it is to be: each side's own value where it goes to the other.
    Row merged = local;
    for (const Carried* c : std::as_const(pull))
        merged.*c->field = repo.*c->field;
    Row mergedRepo = repo;
    for (const Carried* c : std::as_const(push))
        mergedRepo.*c->field = local.*c->field;
    const QString dataam = Later(local.DATAAM, repo.DATAAM);
    QString error;
    // The library's checks of a pull: a barcode another reader or a copy holds, or another active reader of
    // the same name, class and school, leaves the pair as it is.
    if (!pull.isEmpty()) {
        const QString kod = merged.KOD.trimmed();
        int n = 0;
        if (kod != local.KOD.trimmed() && !kod.isEmpty()) {
            if (!Sql::ScalarInt(m_lib, Fill(QStringLiteral("SELECT (SELECT count(*) FROM uCZYTL WHERE KOD = %1 AND ID <> %2) + "
                                                           "(SELECT count(*) FROM ZASOB WHERE ZAS_BARCOD = %1)"),
                                            {T(kod), Num(local.id)}),
                                n, nullptr, &error) ||
                n > 0) {
                Error(repo, QStringLiteral("nie zaktualizowano w bibliotece: kod kreskowy jest już używany"), error);
                return Write::NotWritten;
            }
        }
        if (!Sql::ScalarInt(m_lib, Fill(QStringLiteral("SELECT count(*) FROM uCZYTL WHERE V = 1 AND NAZIM = %1 AND KLASA = %2 AND "
                                                       "SZK = %3 AND ID <> %4"),
                                        {T(merged.NAZIM), T(merged.KLASA), T(merged.SZK), Num(local.id)}),
                            n, nullptr, &error) ||
            n > 0) {
            Error(repo, QStringLiteral("nie zaktualizowano w bibliotece: czytelnik o tych danych już istnieje"), error);
            return Write::NotWritten;
        }
    }
    const auto assignments = [&](const QList<const Carried*>& columns, const Row& from, const QString& stamp, const QString& own) {
        QStringList set;
        for (const Carried* c : columns)
            set << QLatin1String(c->name) + QLatin1Char('=') + (c->nullWhenEmpty ? N(from.*c->field) : T(from.*c->field));
        if (stamp != RTrim(own))
            set << QStringLiteral("DATAAM=") + T(stamp);
        return set.join(QStringLiteral(", "));
    };
    // Each side only while it is still the row version read (and still active).
    const auto write = [&](CSQLConnection* c, const QString& table, const QString& set, const Row& row) {
        QString written;
        bool none = false;
        if (!Sql::Scalar(c,
                         Fill(QStringLiteral("UPDATE %1 SET %2 WHERE ID=%3 AND V <> 0 AND COALESCE(rtrim(DATAAM::text), '')=%4%5 "
                                             "RETURNING ID"),
                              {table, set, Num(row.id), T(RTrim(row.DATAAM)), VersionGuard(row.version)}),
                         written, &none, &error))
            return Write::NotWritten;
        return none ? Write::Changed : Write::Done;
    };
    // The repository first, then the library; a side whose data and date are as they are to be is left.
    const struct {
        CSQLConnection* connection;
        QString table;
        const QList<const Carried*>& columns;
        const Row& from;
        const Row& written;
        QString failure;
        int& count;
    } sides[] = {{m_repo, QStringLiteral("uCzytl"), push, local, repo, QStringLiteral("nie zapisano w repozytorium"), m_pushed},
                 {m_lib, QStringLiteral("uCZYTL"), pull, repo, local, QStringLiteral("nie zaktualizowano w bibliotece"), m_pulled}};
    for (const auto& side : sides) {
        if (side.columns.isEmpty() && dataam == RTrim(side.written.DATAAM))
            continue;
        const Write w = write(side.connection, side.table, assignments(side.columns, side.from, dataam, side.written.DATAAM), side.written);
        if (w == Write::NotWritten)
            Error(side.from, side.failure, error);
        if (w != Write::Done)
            return w;
        if (!side.columns.isEmpty())
            ++side.count;
    }
    for (const Carried* c : std::as_const(push))
        if (c->field == &Row::KLASA)
            RecordPromotion(repo.id, local.KLASA, repo.KLASA);
    Row localNow = merged, repoNow = mergedRepo;
    localNow.DATAAM = repoNow.DATAAM = dataam;
    RecordAgreed(repo.id, localNow, repoNow);
    return Write::Done;
}

QString CRepositorySync::PersonalDataMessage(const Row& repo, const Row& library, bool restoreWithLoans)
{
    QString m = QStringLiteral("Wykryto zmienione dane osobowe czytelnika!!!\n") + QStringLiteral("\nCENTRALNE REPOZYTORIUM\n") +
                Block(repo) + QStringLiteral("\nLOKALNA BAZA\n") + Block(library);
    if (restoreWithLoans)
        return m + QStringLiteral("\nCzytelnik posiada wypożyczenia w LOKALNEJ BAZIE \n") +
               QStringLiteral("Dane czytelnika zostaną przywrócone do REPOZYTORIUM\n");
    return m + QStringLiteral("\nWybierz: \n") + QStringLiteral("TAK - jeśli dane w CENTRALNYM REPOZYTORIUM są właściwe\n") +
           QStringLiteral("NIE - jeśli dane w LOKALNEJ BAZIE są właściwe\n") + QStringLiteral("ANULUJ - pozostaw bez zmian");
}

bool CRepositorySync::ComparePersonalData(int repositoryId, const Row& library, Row& repo)
{
    if (LoadRepositoryRow(repositoryId, repo) != Loaded::Row)
        return false;
    return PersonalDataDiffer(repo, library);
}

bool CRepositorySync::PersonalDataDiffer(const Row& repo, const Row& library)
{
    return repo.NAZW != library.NAZW || repo.IMIE != library.IMIE || repo.KLASA != library.KLASA ||
           repo.SZK != library.SZK || repo.ADRES != library.ADRES || repo.TEL != library.TEL ||
           repo.UWAGI != library.UWAGI || repo.PESEL != library.PESEL || repo.V != library.V;
}

bool CRepositorySync::AgreeOnRevival(int repoId, const Row& deleted)
{
    bool hasAgreed = false;
    if (!CRepositorySchema::HasAgreedData(m_repo, hasAgreed))
        return false;
    if (!hasAgreed)
        return true;
    Row now;
    if (LoadRepositoryRow(repoId, now) != Loaded::Row)
        return false;
    if (now.V == 0)
        return true;
    // The columns a deletion empties (the class, the school and the data's source it keeps).
    static const char* const kEmptied[] = {"NAZW", "IMIE", "NAZIM", "KOD", "ADRES", "TEL", "HASLO", "UWAGI", "PESEL"};
    QHash<QString, QString> left;
    for (const Carried& c : kCarried)
        for (const char* e : kEmptied)
            if (qstrcmp(c.name, e) == 0 && now.*c.field == deleted.*c.field)
                left.insert(QLatin1String(c.name), now.*c.field);
    // The name key goes with the name: it is the deletion's unless both parts of the name were written anew.
    if (left.contains(QStringLiteral("NAZW")) || left.contains(QStringLiteral("IMIE")))
        left.insert(QStringLiteral("NAZIM"), now.NAZIM);
    if (left.isEmpty())
        return true;
    QList<QStringList> links;
    if (!Sql::Rows(m_repo, QStringLiteral("SELECT ID_SZK, COALESCE(DANE_SYNC, '') FROM uSzkCzytl WHERE ID_CZ = %1").arg(Num(repoId)),
                   links))
        return false;
    for (const QStringList& l : links) {
        QHash<QString, QString> values = AgreedValues(l.value(1));
        for (auto it = left.cbegin(); it != left.cend(); ++it)
            values.insert(it.key(), it.value());
        if (!Sql::Exec(m_repo, Fill(QStringLiteral("UPDATE uSzkCzytl SET DANE_SYNC = %1 WHERE ID_SZK = %2 AND ID_CZ = %3"),
                                    {T(AgreedText(values)), l.value(0), Num(repoId)})))
            return false;
        if (l.value(0).toInt() == m_school)
            m_agreed.insert(repoId, AgreedText(values));
    }
    return true;
}

bool CRepositorySync::PushReader(int libraryId, bool insert, bool force)
{
    Row r;
    if (LoadLibraryRow(libraryId, r) != Loaded::Row)
        return false;
    return PushRow(r, insert, force, 0, QString()) == Write::Done;
}

CRepositorySync::Write CRepositorySync::CarryDeletion(const Row& local, const Row& repo)
{
    if (local.V == 0) {
        m_notes << Named(repo) + QStringLiteral(": czytelnik został usunięty w bibliotece; nie przywrócono go z repozytorium, "
                                                "usunięto go także w repozytorium");
        return PushRow(local, false, true, repo.id, repo.DATAAM, repo.version);
    }
    // Deleted elsewhere: PullRow asks the librarian (or, when he holds loans here, sends him back to the
    // repository), and the summary names him.
    return PullRow(local.id, repo, &local.DATAAM, local.version);
}

QSet<int> CRepositorySync::PushBlock(const QList<Row>& block)
{
    QSet<int> pushed;
    QStringList values;
    for (const Row& r : block) {
        if (r.V != 1)
            continue;
        const QString pesel = r.PESEL.trimmed();
        values << QLatin1Char('(') +
                      QStringList{Num(int(values.size())), Num(r.id), pesel.isEmpty() ? QStringLiteral("NULL") : T(pesel),
                                  T(AgreedOf(r)), T(r.NAZW), T(r.IMIE), T(r.NAZIM), T(r.KLASA), T(r.SZK), N(r.KOD), T(r.ADRES), T(r.TEL),
                                  T(r.HASLO), T(r.UWAGI), Id(r.USERPR_ID), T(r.DATAPR), Id(r.USERAM_ID), T(r.DATAAM),
                                  T(r.BD_ZRDLDN), T(r.BD_INFODB), T(r.BD_SPRZ), N(r.PESEL)}
                          .join(QStringLiteral(", ")) +
                      QLatin1Char(')');
    }
    if (values.size() < 2 || m_repo->InTransaction())
        return pushed;
    // PushRow's step for the whole block: under the same lock, a reader goes in with his link only when no
    // active repository reader is the same pupil (the same PESEL, or the same name, first name, class and
    // school, whichever he has), none in the block might be, and his library id has no link yet. Any other
    // reader, and the whole block when the statement fails, is left to PushRow, reader by reader. The readers
    // that go in differ in name, first name, class and school: these tell each new row's library reader.
    QList<QStringList> linked;
    QString error;
    const bool ok =
        m_repo->BeginTrans() && Sql::Exec(m_repo, QStringLiteral("LOCK TABLE uCzytl IN SHARE ROW EXCLUSIVE MODE"), &error) &&
        Sql::Rows(m_repo,
                  Fill(QStringLiteral(
                           "WITH v (n, lid, sp, ag, NAZW, IMIE, NAZIM, KLASA, SZK, KOD, ADRES, TEL, HASLO, UWAGI, USERPR_ID, DATAPR, "
                           "USERAM_ID, DATAAM, BD_ZRDLDN, BD_INFODB, BD_SPRZ, PESEL) AS (VALUES %1), k AS MATERIALIZED (SELECT "
                           "v.*, CAST(v.sp AS citext) AS csp, CAST(v.NAZW AS citext) AS cn, CAST(v.IMIE AS citext) AS ci, "
                           "CAST(v.KLASA AS citext) AS ck, CAST(v.SZK AS citext) AS cs FROM v), ok AS MATERIALIZED (SELECT "
                           "k.* FROM k WHERE NOT EXISTS (SELECT 1 "
                           "FROM uSzkCzytl l WHERE l.ID_SZK = %2 AND l.ID_CZ_LOKAL = k.lid) AND NOT EXISTS (SELECT 1 FROM "
                           "uCzytl c WHERE c.V = 1 AND c.PESEL = k.csp) AND NOT EXISTS (SELECT 1 FROM uCzytl c WHERE c.V = 1 "
                           "AND c.NAZW = k.cn AND c.IMIE = k.ci AND c.KLASA = k.ck AND c.SZK = k.cs) AND NOT EXISTS (SELECT 1 "
                           "FROM k o WHERE o.n <> k.n AND o.csp = k.csp) AND NOT EXISTS (SELECT 1 FROM k o WHERE o.n <> k.n "
                           "AND o.cn = k.cn AND o.ci = k.ci AND o.ck = k.ck AND o.cs = k.cs) ORDER BY k.n), c AS (INSERT INTO "
                           "uCzytl (NAZW, IMIE, NAZIM, KLASA, SZK, KOD, ADRES, TEL, HASLO, V, UWAGI, USERPR_ID, DATAPR, "
                           "USERAM_ID, DATAAM, BD_ZRDLDN, BD_INFODB, BD_SPRZ, PESEL) SELECT NAZW, IMIE, NAZIM, KLASA, SZK, "
                           "KOD, ADRES, TEL, HASLO, 1, UWAGI, CAST(USERPR_ID AS integer), DATAPR, CAST(USERAM_ID AS integer), "
                           "DATAAM, BD_ZRDLDN, BD_INFODB, BD_SPRZ, PESEL FROM ok ORDER BY n RETURNING ID, NAZW, IMIE, KLASA, "
                           "SZK), l AS (INSERT INTO uSzkCzytl (ID_SZK, ID_CZ, ID_CZ_LOKAL%3) SELECT %2, c.ID, ok.lid%4 FROM c JOIN "
                           "ok ON c.NAZW = ok.cn AND c.IMIE = ok.ci AND c.KLASA = ok.ck AND c.SZK = ok.cs RETURNING "
                           "ID_CZ_LOKAL) SELECT n.readers, l.ID_CZ_LOKAL FROM (SELECT count(*) AS readers FROM c) n LEFT "
                           "JOIN l ON true"),
                       {values.join(QStringLiteral(", ")), Num(m_school), m_agreedColumn ? QStringLiteral(", DANE_SYNC") : QString(),
                        m_agreedColumn ? QStringLiteral(", ok.ag") : QString()}),
                  linked, &error);
    // Every reader written with his link, or none. A new row meets only its own reader in the join (the
    // readers that go in differ in name, first name, class and school), so as many library readers
    // linked as rows written is one link each.
    for (const QStringList& l : std::as_const(linked))
        if (l.value(1).toInt() > 0)
            pushed.insert(l.value(1).toInt());
    const qsizetype readers = linked.isEmpty() ? -1 : linked.first().value(0).toInt();
    if (!ok || readers != pushed.size() || !m_repo->CommitTrans() || m_repo->m_linkLost) {
        if (m_repo->InTransaction())
            (void)m_repo->RollbackTrans();
        return {};
    }
    m_pushed += int(pushed.size());
    return pushed;
}

CRepositorySync::Write CRepositorySync::PushRow(const Row& r, bool insert, bool force, int knownRepoId,
                                                const QString& knownDataam, const QString& knownVersion, bool restore)
{
    const int libraryId = r.id;
    QString error;
    if (insert) {
        if (r.V != 1)
            return Write::NotWritten;
        // The same pupil taken in by another library first (the same PESEL; without one, the same name, class
        // and school) is this one: the library reader is linked to him, and the pair is then decided as any
        // linked pair. The check and the insert are one step: the repository's readers are held against
        // other libraries' pushes and saves until it ends.
        const bool own = !m_repo->InTransaction() && m_repo->BeginTrans();
        const auto end = [&](bool commit) {
            if (!own)
                return commit;
            if (commit && m_repo->CommitTrans() && !m_repo->m_linkLost)
                return true;
            (void)m_repo->RollbackTrans();
            return false;
        };
        // Nothing written: linked meanwhile by another workstation of the library (then decided as a
        // linked pair), or refused.
        const auto notWritten = [&] {
            end(false);
            int linkedId = 0;
            QString linkedDataam;
            if (LinkOf(libraryId, linkedId, linkedDataam) && linkedId > 0)
                return Write::Changed;
            Error(r, QStringLiteral("nie zapisano w repozytorium"), error);
            return Write::NotWritten;
        };
        QList<QStringList> same;
        const QString samePupil =
            r.PESEL.trimmed().isEmpty()
                ? Fill(QStringLiteral("NAZW = %1 AND IMIE = %2 AND KLASA = %3 AND SZK = %4"), {T(r.NAZW), T(r.IMIE), T(r.KLASA), T(r.SZK)})
                : QStringLiteral("PESEL = ") + T(r.PESEL.trimmed());
        if (!Sql::Exec(m_repo, QStringLiteral("LOCK TABLE uCzytl IN SHARE ROW EXCLUSIVE MODE"), &error) ||
            !Sql::Rows(m_repo,
                       Fill(QStringLiteral("SELECT c.ID, l.ID_CZ_LOKAL FROM uCzytl c LEFT JOIN uSzkCzytl l ON l.ID_CZ = c.ID AND "
                                           "l.ID_SZK = %1 WHERE c.V = 1 AND %2 ORDER BY c.ID LIMIT 1"),
                            {Num(m_school), samePupil}),
                       same, &error)) {
            end(false);
            Error(r, QStringLiteral("nie zapisano w repozytorium"), error);
            return Write::NotWritten;
        }
        if (!same.isEmpty()) {
            const int first = same.first().value(0).toInt();
            const int linkedHere = same.first().value(1).toInt();
            if (linkedHere == libraryId) {
                // Pushed meanwhile by another workstation of the library: decided as a linked pair.
                end(false);
                return Write::Changed;
            }
            if (linkedHere != 0) {
                end(false);
                Error(r, QStringLiteral("nie zapisano w repozytorium: ten sam czytelnik jest już powiązany z innym "
                                        "czytelnikiem biblioteki"));
                return Write::NotWritten;
            }
            if (!Sql::Exec(m_repo, Fill(QStringLiteral("INSERT INTO uSzkCzytl (ID_SZK, ID_CZ, ID_CZ_LOKAL) VALUES (%1, %2, %3) "
                                                       "ON CONFLICT (ID_SZK, ID_CZ) DO UPDATE SET ID_CZ_LOKAL = "
                                                       "EXCLUDED.ID_CZ_LOKAL"),
                                        {Num(m_school), Num(first), Num(libraryId)}),
                           &error) ||
                !end(true))
                return notWritten();
            m_notes << r.NAZW + QLatin1Char(' ') + r.IMIE + QStringLiteral(" (") + r.KLASA + QStringLiteral(", ") + r.SZK +
                           (r.PESEL.trimmed().isEmpty()
                                ? QStringLiteral("): powiązano z czytelnikiem repozytorium o tych samych danych")
                                : QStringLiteral("): powiązano z czytelnikiem repozytorium o tym samym numerze PESEL"));
            return Write::Changed;
        }
        // The reader and his link go in together, or neither does: one statement. The repository takes one
        // link per library reader, so a second workstation pushing the same reader at once is refused here.
        QString newId;
        if (Sql::Scalar(m_repo,
                        Fill(QStringLiteral("WITH c AS (INSERT INTO uCzytl (NAZW, IMIE, NAZIM, KLASA, SZK, KOD, ADRES, TEL, "
                                            "HASLO, V, UWAGI, USERPR_ID, DATAPR, USERAM_ID, DATAAM, BD_ZRDLDN, BD_INFODB, "
                                            "BD_SPRZ, PESEL) VALUES (%1, %2, %3, %4, %5, %6, %7, %8, %9, 1, %10, %11, %12, "
                                            "%13, %14, %15, %16, %17, %18) RETURNING ID) INSERT INTO uSzkCzytl (ID_SZK, ID_CZ, "
                                            "ID_CZ_LOKAL%21) SELECT %19, ID, %20%22 FROM c RETURNING ID_CZ"),
                             {T(r.NAZW), T(r.IMIE), T(r.NAZIM), T(r.KLASA), T(r.SZK), N(r.KOD), T(r.ADRES), T(r.TEL),
                              T(r.HASLO), T(r.UWAGI), Id(r.USERPR_ID), T(r.DATAPR), Id(r.USERAM_ID), T(r.DATAAM),
                              T(r.BD_ZRDLDN), T(r.BD_INFODB), T(r.BD_SPRZ), N(r.PESEL), Num(m_school), Num(libraryId),
                              m_agreedColumn ? QStringLiteral(", DANE_SYNC") : QString(),
                              m_agreedColumn ? QStringLiteral(", ") + T(AgreedOf(r)) : QString()}),
                        newId, nullptr, &error) &&
            newId.toInt() > 0 && RecordPromotionOfNew(newId.toInt(), r.KLASA, error) && end(true)) {
            ++m_pushed;
            return Write::Done;
        }
        return notWritten();
    }

    int repoId = knownRepoId;
    QString repoDataam = knownDataam;
    QString repoVersion = knownVersion;
    if (repoId == 0) {
        if (!LinkOf(libraryId, repoId, repoDataam, &error, &repoVersion) || repoId == 0) {
            if (!error.isEmpty())
                Error(r, QStringLiteral("nie można odczytać czytelnika z repozytorium"), error);
            return Write::NotWritten;
        }
    }
    repoDataam = RTrim(repoDataam);
    if (r.V != 0 && !restore) {
        // An active library reader never brings back one deleted in the repository: the deletion goes
        // the other way.
        Row repo;
        const Loaded read = LoadRepositoryRow(repoId, repo);
        if (read == Loaded::Failed) {
            Error(r, QStringLiteral("nie można odczytać czytelnika z repozytorium"));
            return Write::NotWritten;
        }
        if (read == Loaded::Row && repo.V == 0) {
            if (RTrim(repo.DATAAM) != repoDataam)
                return Write::Changed;
            return CarryDeletion(r, repo);
        }
    }
    if (DaysBetween(repoDataam, r.DATAAM) == 0 && !force)
        return Write::NotWritten;
    // A reader brought back: the deleted row as it is before the write, for the links' record after it.
    Row deleted;
    const bool reviving = restore && r.V != 0 && LoadRepositoryRow(repoId, deleted) == Loaded::Row && deleted.V == 0 &&
                          (repoVersion.isEmpty() || deleted.version == repoVersion);
    const QString key = r.V == 0 ? DeletedKey(repoId) : r.NAZIM;
    // The pupil's promotion of a school year counts once, whatever this library holds: a class a year behind
    // the one the repository's recorded promotion gave him (this library has not promoted that year yet)
    // never goes over it, deleted or not.
    QString klasa = r.KLASA, classBefore;
    if (const QString promoted = m_promotionsRecorded ? PromotedYearOf(repoId) : QString();
        m_promotionsRecorded && (!m_promotedEnd.isEmpty() || !promoted.isEmpty())) {
        Row now;
        if (LoadRepositoryRow(repoId, now) == Loaded::Row) {
            classBefore = now.KLASA;
            if (!promoted.isEmpty() && m_promotedYear.toUtf8() < promoted.toUtf8() && !NextClassFolded(r.KLASA).isEmpty() &&
                now.KLASA.toCaseFolded() == NextClassFolded(r.KLASA))
                klasa = now.KLASA;
        }
    }
    // The row to write is the one the link names: its own id, never the library's; and only while it is as
    // it was read, so that a change made meanwhile (the repository window, another library) is not lost.
    bool unchanged = true;
    QString written;
    if (!Sql::Scalar(m_repo,
                     Fill(QStringLiteral("UPDATE uCzytl SET NAZW=%1, IMIE=%2, NAZIM=%3, KLASA=%4, SZK=%5, KOD=%6, ADRES=%7, "
                                         "TEL=%8, HASLO=%9, UWAGI=%10, DATAAM=%11, BD_ZRDLDN=%12, BD_INFODB=%13, BD_SPRZ=%14, "
                                         "PESEL=%15, V=%16 WHERE ID=%17 AND COALESCE(rtrim(DATAAM::text), '')=%18%19%20 RETURNING ID"),
                          {T(r.NAZW), T(r.IMIE), T(key), T(klasa), T(r.SZK), N(r.KOD), T(r.ADRES), T(r.TEL), T(r.HASLO),
                           T(r.UWAGI), T(r.DATAAM), T(r.BD_ZRDLDN), T(r.BD_INFODB), T(r.BD_SPRZ), N(r.PESEL), Num(r.V),
                           Num(repoId), T(repoDataam), VersionGuard(repoVersion),
                           restore ? QString() : NotReviving(r.V)}),
                     written, &unchanged, &error)) {
        Error(r, QStringLiteral("nie zapisano w repozytorium"), error);
        return Write::NotWritten;
    }
    if (unchanged)   // no row: the reader's change date is no longer the one read
        return Write::Changed;
    if (reviving && !AgreeOnRevival(repoId, deleted))
        Error(r, QStringLiteral("nie zapisano w repozytorium uzgodnionych danych przywróconego czytelnika"));
    // The library's own reader deleted, or back in the repository from it: its decision as it stands.
    if (r.V == 0 || restore)
        RecordDeletion(repoId, r.V == 0);
    if (!classBefore.isEmpty())
        RecordPromotion(repoId, klasa, classBefore);
    ++m_pushed;
    return Write::Done;
}

bool CRepositorySync::PullReader(int libraryId, int repositoryId)
{
    Row r;
    if (LoadRepositoryRow(repositoryId, r) != Loaded::Row)
        return false;
    return PullRow(libraryId, r) == Write::Done;
}

bool CRepositorySync::PullChanges(int libraryId, int repositoryId, const Row& before)
{
    Row r, local;
    if (LoadRepositoryRow(repositoryId, r) != Loaded::Row || LoadLibraryRow(libraryId, local) != Loaded::Row)
        return false;
    // A column the save left as it was keeps the library's value.
    for (QString Row::*column : {&Row::NAZW, &Row::IMIE, &Row::NAZIM, &Row::KLASA, &Row::SZK, &Row::KOD, &Row::ADRES, &Row::TEL,
                                 &Row::UWAGI, &Row::BD_ZRDLDN, &Row::BD_INFODB, &Row::BD_SPRZ, &Row::PESEL})
        if (r.*column == before.*column)
            r.*column = local.*column;
    // The reader's state (V) is the repository's: a deletion on either side goes as a synchronisation takes it.
    const Write w = PullRow(libraryId, r, &local.DATAAM, local.version);
    if (w == Write::Changed)
        Error(local, QStringLiteral("nie zaktualizowano w bibliotece: dane czytelnika zmieniono w międzyczasie na innym "
                                    "stanowisku"));
    return w == Write::Done;
}

CRepositorySync::Write CRepositorySync::PullRow(int libraryId, Row r, const QString* libraryDataam,
                                                const QString& libraryVersion)
{
    const int repositoryId = r.id;
    QString error;
    if (r.V == 0)
        r.NAZIM = DeletedKey(libraryId);
    const QString kod = r.KOD.trimmed();

    if (libraryId == 0) {
        // The checks go with the insert: a barcode that a reader or a copy holds, or an active reader with
        // the same name, class and school, leaves the statement without a row.
        QString newId;
        bool refused = false;
        // A new library reader gets the repository's password as stored (a digest stays the same digest).
        if (!Sql::Scalar(m_lib,
                         Fill(QStringLiteral("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK, KOD, ADRES, TEL, HASLO, V, UWAGI, "
                                             "DATAPR, DATAAM, BD_ZRDLDN, BD_INFODB, BD_SPRZ, PESEL) SELECT %1, %2, %3, %4, %5, "
                                             "%6, %7, %8, %9, %10, %11, %12, %13, %14, %15, %16, %17 WHERE NOT EXISTS (SELECT 1 "
                                             "FROM uCZYTL WHERE %18 <> '' AND KOD = %18) AND NOT EXISTS (SELECT 1 FROM ZASOB "
                                             "WHERE %18 <> '' AND ZAS_BARCOD = %18) AND NOT EXISTS (SELECT 1 FROM uCZYTL WHERE "
                                             "V = 1 AND NAZIM = %3 AND KLASA = %4 AND SZK = %5) RETURNING ID"),
                              {T(r.NAZW), T(r.IMIE), T(r.NAZIM), T(r.KLASA), T(r.SZK), N(kod), T(r.ADRES), T(r.TEL),
                               T(r.HASLO), Num(r.V), T(r.UWAGI), T(DateFromToday(0)), T(r.DATAAM), T(r.BD_ZRDLDN),
                               T(r.BD_INFODB), T(r.BD_SPRZ), N(r.PESEL), T(kod)}),
                         newId, &refused, &error) ||
            (!refused && newId.toInt() < 1)) {
            Error(r, QStringLiteral("nie przeniesiono do biblioteki"), error);
            return Write::NotWritten;
        }
        if (refused) {
            int codeInUse = 0;
            // The reason that cannot be read is not guessed.
            if (!Sql::ScalarInt(m_lib, Fill(QStringLiteral("SELECT (SELECT count(*) FROM uCZYTL WHERE %1 <> '' AND KOD = %1) + "
                                                           "(SELECT count(*) FROM ZASOB WHERE %1 <> '' AND ZAS_BARCOD = %1)"),
                                            {T(kod)}),
                                codeInUse, nullptr, &error))
                Error(r, QStringLiteral("nie przeniesiono do biblioteki"), error);
            else
                Error(r, codeInUse > 0 ? QStringLiteral("nie przeniesiono do biblioteki: kod kreskowy jest już używany")
                                       : QStringLiteral("nie przeniesiono do biblioteki: czytelnik o tych danych już istnieje"));
            return Write::NotWritten;
        }
        if (!Sql::Exec(m_repo, Fill(QStringLiteral("INSERT INTO uSzkCzytl (ID_SZK, ID_CZ, ID_CZ_LOKAL%4) VALUES (%1, %2, %3%5) ON "
                                                   "CONFLICT (ID_SZK, ID_CZ) DO UPDATE SET ID_CZ_LOKAL = EXCLUDED.ID_CZ_LOKAL%6"),
                                    {Num(m_school), Num(repositoryId), Num(newId.toInt()),
                                     m_agreedColumn ? QStringLiteral(", DANE_SYNC") : QString(),
                                     m_agreedColumn ? QStringLiteral(", ") + T(AgreedOf(r)) : QString(),
                                     m_agreedColumn ? QStringLiteral(", DANE_SYNC = EXCLUDED.DANE_SYNC") : QString()}),
                       &error)) {
            // The library keeps the reader; without the link the next run would take him in twice.
            (void)Sql::Exec(m_lib, QStringLiteral("DELETE FROM uCZYTL WHERE ID = %1").arg(newId.toInt()));
            Error(r, QStringLiteral("nie zapisano powiązania w repozytorium"), error);
            return Write::NotWritten;
        }
        ++m_pulled;
        return Write::Done;
    }

    Row local;
    if (LoadLibraryRow(libraryId, local) != Loaded::Row)
        return Write::NotWritten;
    // Deleted in the repository while the same pupil (his PESEL) is active there again, entered anew: the
    // library's reader is that one, and no deletion is asked about.
    if (r.V == 0 && local.V != 0) {
        if (const Write w = RelinkToActive(local, repositoryId); w != Write::NotWritten)
            return w;
    }
    // A reader who still holds loans here is never anonymised from the repository: he goes back there.
    if (r.V == 0 && local.V != 0 && HasLoans(libraryId)) {
        m_notes << local.NAZW + QLatin1Char(' ') + local.IMIE +
                       QStringLiteral(": czytelnik posiada wypożyczenia, dane przywrócono do repozytorium");
        return Restore(local, r);
    }
    // A deletion made elsewhere (another library sharing the pupil, the repository window) reaches a reader
    // this library still holds only when the librarian says so, whatever the dates: the question shows
    // "Czytelnik Usunięty" for the repository. Yes deletes him here too; No brings him back to the
    // repository with the library's data; Cancel, the default, leaves both as they are. The summary names
    // him whatever the answer.
    QString deletedNote;
    if (r.V == 0 && local.V != 0) {
        if (libraryDataam && RTrim(local.DATAAM) != RTrim(*libraryDataam))
            return Write::Changed;
        const QString name = Named(local) + QStringLiteral(": czytelnik został usunięty w repozytorium; ");
        const int answer = Ask(PersonalDataMessage(r, local, false), Vey::MB_YESNOCANCEL | Vey::MB_ICONQUESTION | Vey::MB_DEFBUTTON3);
        if (answer == Vey::IDNO) {
            const Write w = Restore(local, r);
            if (w == Write::Done)
                m_notes << name + QStringLiteral("przywrócono go tam z danymi biblioteki");
            return w;
        }
        if (answer != Vey::IDYES) {
            m_notes << name + QStringLiteral("pozostawiono go w bibliotece bez zmian");
            return Write::NotWritten;
        }
        // The deletion shown must still be there: a reader taken back in the repository while the question
        // was open is decided again as he stands.
        Row still;
        const Loaded read = LoadRepositoryRow(repositoryId, still);
        if (read == Loaded::Failed) {
            Error(local, QStringLiteral("nie można odczytać czytelnika z repozytorium"));
            return Write::NotWritten;
        }
        if (read == Loaded::NoRow || still.version != r.version)
            return libraryDataam ? Write::Changed : Write::NotWritten;
        deletedNote = name + QStringLiteral("nie przywrócono go tam, usunięto go także w bibliotece");
    }
    // A reader deleted here is never brought back from the repository: the deletion goes there.
    if (r.V != 0 && local.V == 0) {
        if (libraryDataam && RTrim(local.DATAAM) != RTrim(*libraryDataam))
            return Write::Changed;
        return CarryDeletion(local, r);
    }
    int n = 0;
    if (!kod.isEmpty()) {
        if (!Sql::ScalarInt(m_lib, Fill(QStringLiteral("SELECT (SELECT count(*) FROM uCZYTL WHERE KOD = %1 AND ID <> %2) + "
                                                  "(SELECT count(*) FROM ZASOB WHERE ZAS_BARCOD = %1)"), {T(kod), Num(libraryId)}),
                            n, nullptr, &error) ||
            n > 0) {
            Error(r, QStringLiteral("nie zaktualizowano w bibliotece: kod kreskowy jest już używany"), error);
            return Write::NotWritten;
        }
    }
    if (!Sql::ScalarInt(m_lib, Fill(QStringLiteral("SELECT count(*) FROM uCZYTL WHERE V = 1 AND NAZIM = %1 AND KLASA = %2 AND SZK = %3 AND "
                                              "ID <> %4"), {T(r.NAZIM), T(r.KLASA), T(r.SZK), Num(libraryId)}),
                        n, nullptr, &error) ||
        n > 0) {
        Error(r, QStringLiteral("nie zaktualizowano w bibliotece: czytelnik o tych danych już istnieje"), error);
        return Write::NotWritten;
    }
    // The library keeps its own password, card, photo and users on this path; with the library's change
    // date as read, only while it is still that date (another workstation's edit is not overwritten).
    const QString guard = (libraryDataam ? QStringLiteral(" AND COALESCE(rtrim(DATAAM::text), '')=") + T(RTrim(*libraryDataam))
                                         : QString()) +
                          VersionGuard(libraryVersion);
    bool unchanged = false;
    QString written;
    // The anonymisation and the check that he holds no loan are one step: his row is held (a loan holds it
    // for share) from the check to the end, so a loan made at another desk meanwhile, the question open
    // included, keeps him, and he goes back to the repository.
    const bool anonymising = r.V == 0 && local.V != 0;
    if (anonymising) {
        int loans = 0;
        bool gone = true;
        const bool ok = m_lib->BeginTrans() &&
                        Sql::Scalar(m_lib, QStringLiteral("SELECT ID FROM uCZYTL WHERE ID=%1%2 FOR UPDATE").arg(Num(libraryId), guard),
                                    written, &gone, &error) &&
                        (gone || Sql::ScalarInt(m_lib, QStringLiteral("SELECT count(*) FROM uWYPOZ WHERE CZ_ID = %1").arg(Num(libraryId)),
                                                loans, nullptr, &error));
        if (!ok || gone || loans > 0) {
            if (m_lib->InTransaction())
                (void)m_lib->RollbackTrans();
            if (!ok) {
                Error(r, QStringLiteral("nie zaktualizowano w bibliotece"), error);
                return Write::NotWritten;
            }
            if (gone)
                return libraryDataam ? Write::Changed : Write::NotWritten;
            m_notes << local.NAZW + QLatin1Char(' ') + local.IMIE +
                           QStringLiteral(": czytelnik posiada wypożyczenia, dane przywrócono do repozytorium");
            return Restore(local, r);
        }
    }
    const auto endAnonymising = [&](bool commit) {
        if (!anonymising)
            return commit;
        if (commit && m_lib->CommitTrans() && !m_lib->m_linkLost)
            return true;
        if (m_lib->InTransaction())
            (void)m_lib->RollbackTrans();
        return false;
    };
    if (!Sql::Scalar(m_lib, Fill(QStringLiteral("UPDATE uCZYTL SET NAZW=%1, IMIE=%2, NAZIM=%3, KLASA=%4, SZK=%5, KOD=%6, ADRES=%7, "
                                           "TEL=%8, UWAGI=%9, DATAAM=%10, BD_ZRDLDN=%11, BD_INFODB=%12, BD_SPRZ=%13, PESEL=%14, "
                                           "V=%15 WHERE ID=%16%17%18 RETURNING ID"),
                             {T(r.NAZW), T(r.IMIE), T(r.NAZIM), T(r.KLASA), T(r.SZK), N(kod), T(r.ADRES), T(r.TEL),
                              T(r.UWAGI), T(r.DATAAM), T(r.BD_ZRDLDN), T(r.BD_INFODB), T(r.BD_SPRZ), N(r.PESEL), Num(r.V),
                              Num(libraryId), guard, NotReviving(r.V)}),
                     written, &unchanged, &error) ||
        !endAnonymising(true)) {
        endAnonymising(false);
        Error(r, QStringLiteral("nie zaktualizowano w bibliotece"), error);
        return Write::NotWritten;
    }
    if (unchanged)
        return libraryDataam ? Write::Changed : Write::NotWritten;
    if (anonymising)
        RecordDeletion(repositoryId);
    if (!deletedNote.isEmpty())
        m_notes << deletedNote;
    ++m_pulled;
    return Write::Done;
}

int CRepositorySync::CountOverdueLoans(int libraryId)
{
    if (libraryId < 1)
        return 0;
    int n = 0;
    if (!Sql::ScalarInt(m_lib, QStringLiteral("SELECT count(*) FROM uWYPOZ WHERE CZ_ID = %1 AND DT_ZWR < "
                                              "to_char(current_date, 'YYYY-MM-DD')").arg(libraryId),
                        n))
        return -1;
    return n;
}

void CRepositorySync::UpdateAllArrears()
{
    // Overdue loans of every active reader (a loan due today is not overdue), in one query.
    QList<QStringList> counts;
    if (!Sql::Rows(m_lib, QStringLiteral("SELECT c.ID, count(w.CZ_ID) FROM uCZYTL c LEFT JOIN uWYPOZ w ON w.CZ_ID = c.ID "
                                         "AND w.DT_ZWR < to_char(current_date, 'YYYY-MM-DD') WHERE c.V = 1 GROUP BY c.ID"),
                   counts)) {
        m_errors << QStringLiteral("Nie można policzyć zaległości czytelników.");
        return;
    }
    QList<QStringList> linkRows;
    if (!Sql::Rows(m_repo, QStringLiteral("SELECT ID_CZ_LOKAL, ID_CZ FROM uSzkCzytl WHERE ID_SZK = %1 AND ID_CZ_LOKAL <> 0")
                               .arg(m_school),
                   linkRows)) {
        m_errors << QStringLiteral("Nie można odczytać powiązań czytelników z repozytorium.");
        return;
    }
    QHash<int, int> links;
    for (const QStringList& l : linkRows)
        links.insert(l[0].toInt(), l[1].toInt());
    // One row per linked reader and school, written in blocks.
    QStringList ids, values;
    const auto flush = [&] {
        if (ids.isEmpty())
            return true;
        QString error;
        // The school's row is held while its arrears are replaced: another workstation of the library
        // replacing them at the same time waits, and then deletes the rows written here.
        const bool ok =
            m_repo->BeginTrans() &&
            Sql::Exec(m_repo, QStringLiteral("SELECT id FROM uSzkola WHERE id = %1 FOR UPDATE").arg(Num(m_school)), &error) &&
            Sql::Exec(m_repo, QStringLiteral("DELETE FROM uZaleglosci WHERE IDSZKOL = %1 AND ID_CZ IN (%2)")
                                  .arg(Num(m_school), ids.join(QLatin1Char(','))), &error) &&
            Sql::Exec(m_repo, QStringLiteral("INSERT INTO uZaleglosci (ID_CZ, IDSZKOL, ILOSC) VALUES ") +
                                  values.join(QLatin1Char(',')), &error) &&
            m_repo->CommitTrans() && !m_repo->m_linkLost;
        if (!ok) {
            m_repo->RollbackTrans();
            m_errors << QStringLiteral("Nie zapisano zaległości w repozytorium.") +
                            (error.isEmpty() ? QString() : QStringLiteral(" [") + error.simplified() + QLatin1Char(']'));
        }
        ids.clear();
        values.clear();
        return ok;
    };
    Range(int(counts.size()));
    int i = 0;
    for (const QStringList& c : counts) {
        const auto link = links.constFind(c[0].toInt());
        if (link != links.cend()) {
            ids << QString::number(*link);
            values << QStringLiteral("(%1, %2, %3)").arg(Num(*link), Num(m_school), Num(c[1].toInt()));
            if (ids.size() >= 500 && !flush())
                return;
        }
        Pos(++i);
    }
    flush();
}

void CRepositorySync::StampSchool()
{
    QString datam;
    RepositoryStamp(datam);
    switch (DecideStamp(datam, m_libraryStamp)) {
    case StampAction::None: break;
    case StampAction::CopyToLibrary:
        if (Sql::Exec(m_lib, QStringLiteral("INSERT INTO PARAM (PAR_ID, PAR_INT, PAR_CHR) VALUES (43, 0, %1) ON CONFLICT "
                                            "(PAR_ID) DO UPDATE SET PAR_CHR = EXCLUDED.PAR_CHR").arg(T(datam)))) {
            m_newLibraryStamp = datam;
            m_libraryStampChanged = true;
        } else {
            m_errors << QStringLiteral("Nie zapisano daty synchronizacji w bazie biblioteki.");
        }
        break;
    case StampAction::CopyToRepository:
        if (!Sql::Exec(m_repo, Fill(QStringLiteral("UPDATE uSzkola SET DATAM = %1 WHERE id = %2"), {T(m_libraryStamp), Num(m_school)})))
            m_errors << QStringLiteral("Nie zapisano daty zmian placówki w repozytorium.");
        break;
    }
}
