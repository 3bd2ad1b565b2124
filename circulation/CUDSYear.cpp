// Once-a-year operations of the controller: the end-of-year promotion and the default web-catalogue
// passwords.
#include "CUDS.h"

#include "COpenReaderMarks.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/Convert.h"
#include "db/ReaderGroups.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

#include <openssl/rand.h>

#include <QDate>
#include <algorithm>
#include <QHash>

namespace {
constexpr unsigned kQuestion = Vey::MB_YESNO | Vey::MB_ICONQUESTION;


// PARAM row of the last promotion: PAR_CHR the end of the school year it followed (PARAM 10), PAR_INT 1
// once the readers repository has followed it, 0 while it still has to.
constexpr int kParPromotion = 46;

// The class one year up: the leading digit 1..8 raised by one, the rest kept.
QString NextClass(const QString& klasa)
{
    return QString(QChar(klasa.at(0).unicode() + 1)) + klasa.mid(1);
}

QString PreviousClass(const QString& klasa)
{
    return QString(QChar(klasa.at(0).unicode() - 1)) + klasa.mid(1);
}

QString MatchKey(const QString& nazim, const QString& klasa, const QString& szk)
{
    // Text columns compare without regard to case in the database; so do the keys here.
    return nazim.toCaseFolded() + QChar(1) + klasa.toCaseFolded() + QChar(1) + szk.toCaseFolded();
}

// The school year a promotion run today meets, from the settings' dates (PARAM 7 and 10) moved on by
// whole years, so that dates never updated still name the school years that follow.
struct PromotionYear {
    // Today lies within a school year: within the settings' own dates, or, once their end has passed,
    // within the same dates of a later year.
    bool inSchoolYear = false;
    // The end of the school year the promotion follows: the last year end on or before today; only a
    // promotion within the settings' own school year that is nearer to its end than to the one before
    // (a promotion a little before the end) follows the coming end.
    QString followedEnd;
};

PromotionYear YearOfPromotion(const QString& today, const QString& yearStart, const QString& yearEnd)
{
    PromotionYear year;
    const bool withinSettings = today >= yearStart && today <= yearEnd;
    year.inSchoolYear = withinSettings;
    year.followedEnd = yearEnd;
    const QDate now = QDate::fromString(today, Qt::ISODate);
    if (!now.isValid())
        return year;
    QDate end = QDate::fromString(yearEnd, Qt::ISODate);
    if (!end.isValid())
        end = QDate(now.year(), 6, 30);
    QDate start = QDate::fromString(yearStart, Qt::ISODate);
    if (!start.isValid() || start > end)
        start = QDate(end.year() - 1, 9, 1);
    // The first end on or after today, with its start.
    int years = now.year() - end.year() - 1;
    while (end.addYears(years) < now)
        ++years;
    const QDate comingEnd = end.addYears(years);
    const QDate comingStart = start.addYears(years);
    const QDate lastEnd = comingEnd == now ? comingEnd : comingEnd.addYears(-1);
    if (end < now && comingStart <= now)
        year.inSchoolYear = true;
    const bool nearerTheComingEnd = withinSettings && now.daysTo(comingEnd) < lastEnd.daysTo(now);
    year.followedEnd = (nearerTheComingEnd ? comingEnd : lastEnd).toString(Qt::ISODate);
    return year;
}

// The mark of a school year already promoted: a stored end of the same year or a later one.
QString PromotedCondition(const QString& column, const QString& promotedEnd)
{
    return QStringLiteral("COALESCE(%1 ~ '^[0-9]{4}' AND substr(%1, 1, 4) >= '%2', false)")
        .arg(column, QuoteSQL(promotedEnd.left(4), true));
}
} // namespace

bool CUDS::ConnectRepositoryForPromotion()
{
    m_repositoryFailure.clear();
    if (VeyApp().m_repositoryFlag == 0)
        return false;
    CSQLConnection& c = VeyApp().m_repositoryConnection;
    if (c.IsConnected() && !c.m_linkLost)
        return true;
    // A link that a statement found lost is opened anew.
    if (c.IsConnected())
        c.Close();
    if (m_connectRepository ? m_connectRepository() : c.Open())
        return true;
    m_repositoryFailure = c.m_lastConnectMessage.trimmed().isEmpty()
                              ? QStringLiteral("Nie można połączyć się z centralnym repozytorium czytelników.")
                              : c.m_lastConnectMessage.trimmed();
    return false;
}

QString CUDS::MakeDefaultPassword()
{
    QString pass = QStringLiteral("vey");
    while (pass.size() < 10) {
        unsigned char b = 0;
        if (RAND_bytes(&b, 1) != 1)
            return QString();
        // 250 = 10 * 25: values from 250 up are drawn again, so each of the 25 letters is equally likely.
        if (b >= 250)
            continue;
        pass += QChar('a' + b % 25);
    }
    return pass;
}

void CUDS::GenerujHasla()
{
    CloseCirculationWindows();
    if (VeyMessageBox(QStringLiteral("UWAGA ! Dla czytelników bez hasła zostaną wygenerowane domyślne hasła.\n\r"
                                     "Czy na pewno chcesz kontynuować ?"),
                      kQuestion | Vey::MB_DEFBUTTON2) != Vey::IDYES)
        return;
    CSQLConnection& conn = VeyApp().m_mainConnection;
    if (!conn.BeginTrans()) {
        VeyMessageBox(QStringLiteral("CUDS::GenerujHasla : BeginTran() ERROR"), Vey::MB_ICONERROR);
        return;
    }
    if (m_waitCursor)
        m_waitCursor(true);
    QList<int> ids;
    bool ok = m_query.Execute(QStringLiteral("SELECT ID FROM uCZYTL WHERE V=1 AND HASLO='' ORDER BY ID FOR UPDATE"), 1);
    if (ok) // a list that broke off is rolled back, not half served
        ok = m_query.ReadRows([&](int) { ids.append(m_query.GetInt(0)); });
    m_query.Close();
    for (int id : std::as_const(ids)) {
        const QString pass = MakeDefaultPassword();
        ok = pass.size() == 10 &&
             m_query.Execute(QStringLiteral("UPDATE uCZYTL SET HASLO='%1' WHERE ID=%2 AND HASLO=''").arg(pass, QString::number(id)), 1);
        m_query.Close();
        if (!ok)
            break;
    }
    if (m_waitCursor)
        m_waitCursor(false);
    if (ok) {
        if (conn.CommitTrans())
            VeyMessageBox(QStringLiteral("Generowanie haseł zakończone."), Vey::MB_ICONINFORMATION);
        else
            VeyMessageBox(QStringLiteral("CUDS::GenerujHasla : Commit() ERROR"), Vey::MB_ICONERROR);
        return;
    }
    VeyMessageBox(conn.RollbackTrans() ? QStringLiteral("CUDS::GenerujHasla : Rollback() OK")
                                       : QStringLiteral("CUDS::GenerujHasla : Rollback() ERROR"),
                  Vey::MB_ICONERROR);
}

void CUDS::Promocja()
{
    CloseCirculationWindows();
    if (VeyMessageBox(QStringLiteral("UWAGA ! Wykonanie promocji wymaga spełnienia warunków opisanych w podręczniku.\n\r"
                                     "Promocję, czyli ZMIANĘ oznaczeń klas wszystkich uczniów dokonujemy tylko raz w roku.\n\r"
                                     "Czy na pewno chcesz kontynuować ?"),
                      kQuestion | Vey::MB_DEFBUTTON2) != Vey::IDYES)
        return;
    CProgramSettings* s = VeyApp().m_settings;
    const QString today = m_today ? m_today() : DateFromToday(0);
    const PromotionYear year =
        YearOfPromotion(today, s ? s->m_strYearStart : QString(), s ? s->m_strYearEnd : QString());
    if (year.inSchoolYear &&
        VeyMessageBox(QStringLiteral("Trwa rok szkolny. Wykonywanie promocji w czasie roku szkolnego nie ma sensu.\n\r"
                                     "Czy chcesz przerwać ?"),
                      kQuestion) != Vey::IDNO)
        return;
    // A school year is promoted once: the mark of the year is stored with the promoted classes.
    const QString promotedEnd = year.followedEnd;
    const QString alreadyDone =
        QStringLiteral("Promocja po roku szkolnym zakończonym %1 została już wykonana.").arg(promotedEnd);
    QString done;
    int noMark = 1;
    if (!m_query.ExecScalarString(done, &noMark, QStringLiteral("SELECT PAR_INT FROM PARAM WHERE PAR_ID=%1 AND %2")
                                                     .arg(QString::number(kParPromotion),
                                                          PromotedCondition(QStringLiteral("PAR_CHR"), promotedEnd)))) {
        Sql::TellReadFailure(QStringLiteral("znacznika wykonanej promocji"), m_query.GetErrorText());
        return;
    }
    if (!noMark) {
        // The repository left behind by the run that promoted the year follows now; when it still cannot,
        // the user is told that it is behind, and why.
        if (done.toInt() == 0 && VeyApp().m_repositoryFlag != 0 &&
            !(ConnectRepositoryForPromotion() && PromocjaRepozytorium(true))) {
            VeyMessageBox(QStringLiteral("Promocja po roku szkolnym zakończonym %1 została już wykonana w bazie biblioteki, "
                                         "ale klasy w centralnym repozytorium czytelników nie zostały jeszcze zmienione:\n\r%2"
                                         "\n\rPonowne uruchomienie promocji dokończy tę zmianę.")
                              .arg(promotedEnd, RepositoryFailure()),
                          Vey::MB_ICONWARNING);
            return;
        }
        VeyMessageBox(alreadyDone, Vey::MB_ICONINFORMATION);
        return;
    }
    // A check that cannot be made stops the promotion: the user is told what could not be read.
    auto count = [this](const QString& sql, const QString& what, int& n) {
        QString error;
        if (GetSQLInt(sql, n, &error))
            return true;
        Sql::TellReadFailure(what, error);
        return false;
    };
    int ninth = 0;
    if (!count(QStringLiteral("SELECT COUNT(*) FROM uCZYTL WHERE V=1 AND KLASA LIKE '9%'"),
               QStringLiteral("liczby czytelników klas dziewiątych"), ninth))
        return;
    if (ninth != 0) {
        VeyMessageBox(QStringLiteral("W bazie są czytelnicy należący do 9 klasy.\n\rNie można kontynuować promocji."));
        return;
    }
    int loans = 0;
    if (!count(QStringLiteral("SELECT COUNT(*) FROM uCZYTL, uWYPOZ WHERE ID=CZ_ID AND %1").arg(ReaderGroups::PupilSql()),
               QStringLiteral("liczby wypożyczeń uczniów"), loans))
        return;
    if (VeyMessageBox(QStringLiteral("Na kontach czytelników jest ") + QString::number(loans) +
                          QStringLiteral(" wypożyczeń.\n\rCzy na pewno chcesz kontynuować ?"),
                      kQuestion | Vey::MB_DEFBUTTON2) != Vey::IDYES)
        return;
    // Marks left by workstations whose sessions have ended hold nobody open.
    if (COpenReaderMarks::Enabled())
        COpenReaderMarks().RemoveStale();
    int open = 0;
    if (!count(QStringLiteral("SELECT COUNT(*) FROM uPROG"), QStringLiteral("listy otwartych kart czytelników"), open))
        return;
    if (open != 0) {
        VeyMessageBox(QStringLiteral("Dane lub karta wypożyczeń czytelnika są otwarte.\n\rPrzed wykonaniem promocji "
                                     "proszę zamknąć dane czytelnika i karty wypożyczeń."));
        return;
    }
    int pupils = 0;
    if (!count(QStringLiteral("SELECT COUNT(*) FROM uCZYTL WHERE V=1 AND KLASA ~ '^[1-8]'"),
               QStringLiteral("liczby czytelników do promocji"), pupils))
        return;
    if (pupils == 0) {
        VeyMessageBox(QStringLiteral("Brak czytelników do promocji."), Vey::MB_ICONINFORMATION);
        return;
    }
    // A repository in use has to follow: until it has, the year's mark says so and the next run finishes it.
    const bool repoInUse = VeyApp().m_repositoryFlag != 0;
    CSQLConnection& conn = VeyApp().m_mainConnection;
    if (!conn.BeginTrans()) {
        VeyMessageBox(QStringLiteral("CUDS::Promocja : BeginTran() ERROR"), Vey::MB_ICONERROR);
        return;
    }
    if (m_waitCursor)
        m_waitCursor(true);
    // The mark goes first: a second promotion of the same year running at another workstation stops
    // on its key and changes nothing.
    QString out;
    int taken = 1;
    bool ok = m_query.ExecScalarString(out, &taken,
                                       QStringLiteral("INSERT INTO PARAM (PAR_ID, PAR_INT, PAR_CHR) VALUES (%1, %2, '%3') "
                                                      "ON CONFLICT (PAR_ID) DO UPDATE SET PAR_INT=EXCLUDED.PAR_INT, "
                                                      "PAR_CHR=EXCLUDED.PAR_CHR WHERE NOT %4 RETURNING PAR_ID")
                                           .arg(QString::number(kParPromotion), QString::number(repoInUse ? 0 : 1),
                                                QuoteSQL(promotedEnd, true), PromotedCondition(QStringLiteral("PARAM.PAR_CHR"), promotedEnd)));
    if (ok && taken) {
        conn.RollbackTrans();
        if (m_waitCursor)
            m_waitCursor(false);
        VeyMessageBox(alreadyDone, Vey::MB_ICONINFORMATION);
        return;
    }
    // The readers' table is held to the end: a pupil added meanwhile (an import from the school office, a
    // desk) goes in before the promotion, and is moved with his class, or after it, and is not; never between
    // two classes' moves. The check of the last class is made again under the lock.
    if (ok) {
        ok = m_query.Execute(QStringLiteral("LOCK TABLE uCZYTL IN EXCLUSIVE MODE"), 1);
        m_query.Close();
    }
    if (ok) {
        int ninthNow = 0;
        ok = m_query.ExecScalarInt(ninthNow, QStringLiteral("SELECT COUNT(*) FROM uCZYTL WHERE V=1 AND KLASA LIKE '9%'"));
        if (ok && ninthNow != 0) {
            conn.RollbackTrans();
            if (m_waitCursor)
                m_waitCursor(false);
            VeyMessageBox(QStringLiteral("W bazie są czytelnicy należący do 9 klasy.\n\rNie można kontynuować promocji."));
            return;
        }
    }
    // Class by class from the highest, so that a pupil moves into a class its namesake has already left.
    QString refused;
    for (int digit = 8; ok && digit >= 1; --digit) {
        ok = m_query.Execute(QStringLiteral("SAVEPOINT vey_promotion"), 1);
        m_query.Close();
        if (!ok)
            break;
        ok = m_query.Execute(QStringLiteral("UPDATE uCZYTL SET KLASA = chr(ascii(KLASA) + 1) || substr(KLASA, 2) "
                                            "WHERE V=1 AND KLASA LIKE '%1%'").arg(digit), 1);
        m_query.Close();
        if (!ok)
            refused = RefusedPromotion(digit);
    }
    if (ok) {
        ok = m_query.Execute(QStringLiteral("TRUNCATE TABLE OPACUSR;"), 1);
        m_query.Close();
    }
    if (m_waitCursor)
        m_waitCursor(false);
    if (!ok) {
        const bool rolledBack = conn.RollbackTrans();
        if (!refused.isEmpty() && rolledBack)
            VeyMessageBox(refused, Vey::MB_ICONERROR);
        else
            VeyMessageBox(rolledBack ? QStringLiteral("CUDS::Promocja : Rollback() OK")
                                     : QStringLiteral("CUDS::Promocja : Rollback() ERROR"),
                          Vey::MB_ICONERROR);
        return;
    }
    if (!conn.CommitTrans()) {
        VeyMessageBox(QStringLiteral("CUDS::Promocja : Commit() ERROR"), Vey::MB_ICONERROR);
        return;
    }
    // The repository follows the committed local classes.
    if (repoInUse && !(ConnectRepositoryForPromotion() && PromocjaRepozytorium(true)))
        VeyMessageBox(QStringLiteral("Nie udało się zmienić klas w centralnym repozytorium czytelników.\n\r%1\n\r"
                                     "Ponowne uruchomienie promocji dokończy tę zmianę.")
                          .arg(RepositoryFailure()),
                      Vey::MB_ICONWARNING);
    VeyMessageBox(QStringLiteral("Promocja zakończona."), Vey::MB_ICONINFORMATION);
}

QString CUDS::RefusedPromotion(int digit)
{
    // The failed move is taken back to its savepoint, and the pupil whose new class is held by a reader
    // of the same name is looked up in the state the move met.
    if (!m_query.Execute(QStringLiteral("ROLLBACK TO SAVEPOINT vey_promotion"), 1)) {
        m_query.Close();
        return QString();
    }
    m_query.Close();
    if (!m_query.Execute(QStringLiteral("SELECT COALESCE(a.NAZW, '') || ' ' || COALESCE(a.IMIE, ''), a.KLASA, b.KLASA, "
                                        "COALESCE(a.SZK, '') FROM uCZYTL a JOIN uCZYTL b ON b.V=1 AND b.ID<>a.ID "
                                        "AND b.NAZIM IS NOT DISTINCT FROM a.NAZIM AND b.SZK IS NOT DISTINCT FROM a.SZK "
                                        "AND b.KLASA = CAST(chr(ascii(a.KLASA) + 1) || substr(a.KLASA, 2) AS citext) "
                                        "WHERE a.V=1 AND a.KLASA LIKE '%1%' ORDER BY a.NAZIM, a.ID LIMIT 1")
                             .arg(digit),
                         1) ||
        m_query.FetchNextBlock() <= 0) {
        m_query.Close();
        return QString();
    }
    const QString school = m_query.GetString(3).trimmed();
    const QString found =
        QStringLiteral("Nie można przenieść czytelnika %1 z klasy %2 do klasy %3%4 - jest już w niej czytelnik o tym samym "
                       "nazwisku i imieniu.\n\rPromocja nie została wykonana.")
            .arg(m_query.GetString(0).trimmed(), m_query.GetString(1), m_query.GetString(2),
                 school.isEmpty() ? QString() : QStringLiteral(" (szkoła: %1)").arg(school));
    m_query.Close();
    return found;
}

QString CUDS::RepositoryFailure() const
{
    return m_repositoryFailure.isEmpty() ? QStringLiteral("Nieznana przyczyna.") : m_repositoryFailure;
}

int CUDS::PromocjaRepozytorium(bool localPromoted)
{
    m_repositoryFailure.clear();
    CSQLConnection& repo = VeyApp().m_repositoryConnection;
    auto failed = [&](const QString& error) {
        m_repositoryFailure = repo.m_linkLost ? QStringLiteral("Połączenie z centralnym repozytorium czytelników zostało zerwane.")
                              : error.trimmed().isEmpty() ? QStringLiteral("Nieznana przyczyna.")
                                                          : error.trimmed();
        return 0;
    };
    // The school year promoted: the key under which the repository records the readers the promotion
    // moved, so that no later run (this workstation's or another's, after a failed mark or a sync of the
    // classes) moves one of them again in the same year.
    CProgramSettings* s = VeyApp().m_settings;
    const QString promotedEnd =
        YearOfPromotion(m_today ? m_today() : DateFromToday(0), s ? s->m_strYearStart : QString(),
                        s ? s->m_strYearEnd : QString())
            .followedEnd;
    const int school = s ? s->m_nRepoSchoolId : 0;

    // This school's readers: by search key, class before the promotion and school; and by id, with the
    // classes before and after it.
    struct Move {
        QString before, after;
    };
    QHash<QString, QString> local;
    QHash<int, Move> localById;
    const QString localSql = QStringLiteral("SELECT NAZIM, KLASA, SZK, ID FROM uCZYTL WHERE V=1 AND IMIE NOT LIKE 'Usunięty' "
                                            "AND KLASA ~ '%1'").arg(localPromoted ? QStringLiteral("^[2-9]")
                                                                                  : QStringLiteral("^[1-8]"));
    if (!m_query.Execute(localSql, 1)) {
        const QString error = m_query.GetErrorText();
        m_query.Close();
        return failed(error);
    }
    const bool localBroken = !m_query.ReadRows([&](int) {
        const QString now = m_query.GetString(1);
        const Move move = localPromoted ? Move{PreviousClass(now), now} : Move{now, NextClass(now)};
        local.insert(MatchKey(m_query.GetString(0), move.before, m_query.GetString(2)), move.before);
        localById.insert(m_query.GetInt(3), move);
    });
    const QString localError = m_query.GetErrorText();
    m_query.Close();
    if (localBroken)
        return failed(localError);

    QString error;
    int missing = 0;
    if (!Sql::ScalarInt(&repo, QStringLiteral("SELECT CAST(to_regclass('upromocja') IS NULL AS integer)"), missing, nullptr,
                        &error) ||
        (missing && !Sql::Exec(&repo,
                               QStringLiteral("CREATE TABLE IF NOT EXISTS uPromocja (ID_CZ integer NOT NULL, ROK varchar(10) NOT NULL, "
                                              "CONSTRAINT PK_uPromocja PRIMARY KEY (ID_CZ, ROK))"),
                               &error)))
        return failed(error);
    // A repository reader linked to a reader of this school follows that reader: it moves only from the
    // class the reader had before the promotion. Another one moves when it matches a reader of this
    // school by search key, class before the promotion and school. None moves that the repository
    // records as moved by a promotion of this school year.
    // A linked reader the library's promotion has already reached (a synchronisation between the library's
    // part and this one carried the new class) is recorded as moved, without moving him again.
    // A linked reader deleted in the repository (by another library) whom this library still holds moves
    // and is recorded too: a library's taking him back later brings the class of the year, and no other
    // library's promotion moves him a second time.
    QList<QStringList> rows;
    if (!Sql::Rows(&repo,
                   QStringLiteral("SELECT c.ID, c.NAZIM, c.KLASA, c.SZK, COALESCE(l.ID_CZ_LOKAL, 0) FROM uCZYTL c "
                                  "LEFT JOIN uSzkCzytl l ON l.ID_CZ = c.ID AND l.ID_SZK = %1 AND l.ID_CZ_LOKAL <> 0 "
                                  "WHERE (c.V=1 OR l.ID_CZ IS NOT NULL) AND c.KLASA ~ '^[1-9]' AND NOT EXISTS (SELECT 1 FROM uPromocja p "
                                  "WHERE p.ID_CZ = c.ID AND p.ROK = '%2') ORDER BY c.KLASA DESC, c.ID")
                       .arg(QString::number(school), QuoteSQL(promotedEnd, true)),
                   rows, &error))
        return failed(error);
    // What a reader found so is to have: moved up from the class it holds, or (linked, and at the class the
    // library's promotion gave it) recorded as moved.
    enum class Step { None, Move, Record };
    const auto stepOf = [&](const QString& klasa, int linked, const QString& nazim, const QString& szk) {
        if (klasa.isEmpty())
            return Step::None;
        const bool moves = linked != 0 ? localById.contains(linked) &&
                                             localById.value(linked).before.toCaseFolded() == klasa.toCaseFolded()
                                       : local.contains(MatchKey(nazim, klasa, szk));
        if (moves && klasa.at(0) != QLatin1Char('9'))
            return Step::Move;
        if (linked != 0 && localPromoted && localById.contains(linked) &&
            localById.value(linked).after.toCaseFolded() == klasa.toCaseFolded())
            return Step::Record;
        return Step::None;
    };
    QHash<int, QStringList> chosen;
    for (const QStringList& r : std::as_const(rows))
        if (stepOf(r.value(2), r.value(4).toInt(), r.value(1), r.value(3)) != Step::None)
            chosen.insert(r.value(0).toInt(), r);
    if (!repo.BeginTrans()) {
        VeyMessageBox(QStringLiteral("CUDS::Promocja : BeginTran() ERROR"), Vey::MB_ICONERROR);
        return failed(QString());
    }
    if (m_waitCursor)
        m_waitCursor(true);
    // The readers chosen are held to the commit and decided again on their classes as stored now: one a
    // synchronisation (or another library's promotion) moved since the list was read is recorded as
    // moved, not moved again, nor left unrecorded.
    QStringList ids;
    for (auto it = chosen.cbegin(); it != chosen.cend(); ++it)
        ids << QString::number(it.key());
    QList<QStringList> now;
    bool ok = chosen.isEmpty() ||
              Sql::Rows(&repo,
                        QStringLiteral("SELECT ID, KLASA, V FROM uCZYTL WHERE ID IN %1 AND NOT EXISTS (SELECT 1 FROM "
                                       "uPromocja p WHERE p.ID_CZ = uCZYTL.ID AND p.ROK = '%2') ORDER BY ID FOR UPDATE")
                            .arg(QLatin1Char('(') + ids.join(QLatin1Char(',')) + QLatin1Char(')'), QuoteSQL(promotedEnd, true)),
                        now, &error);
    QList<QPair<int, QString>> targets;
    QList<int> reached;
    for (const QStringList& n : std::as_const(now)) {
        const QStringList& r = chosen.value(n.value(0).toInt());
        // A reader deleted since the list was read moves only as one linked to this school's reader.
        if (n.value(2).trimmed() != QLatin1String("1") && r.value(4).toInt() == 0)
            continue;
        switch (stepOf(n.value(1), r.value(4).toInt(), r.value(1), r.value(3))) {
        case Step::Move: targets.append({n.value(0).toInt(), n.value(1)}); break;
        case Step::Record: reached.append(n.value(0).toInt()); break;
        case Step::None: break;
        }
    }
    // Highest classes first, as they were read.
    std::sort(targets.begin(), targets.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    for (int id : std::as_const(reached)) {
        if (!ok)
            break;
        ok = Sql::Exec(&repo, QStringLiteral("INSERT INTO uPromocja (ID_CZ, ROK) VALUES (%1, '%2') ON CONFLICT DO NOTHING")
                                  .arg(QString::number(id), QuoteSQL(promotedEnd, true)),
                       &error);
    }
    // Each reader moves up only from the class it had, and is recorded with the move.
    for (const auto& t : std::as_const(targets)) {
        if (!ok)
            break;
        ok = Sql::Exec(&repo,
                       QStringLiteral("WITH m AS (UPDATE uCZYTL SET KLASA='%1' WHERE ID=%2 AND KLASA='%3' RETURNING ID) "
                                      "INSERT INTO uPromocja (ID_CZ, ROK) SELECT ID, '%4' FROM m ON CONFLICT DO NOTHING")
                           .arg(QuoteSQL(NextClass(t.second), true), QString::number(t.first), QuoteSQL(t.second, true), QuoteSQL(promotedEnd, true)),
                       &error);
    }
    if (m_waitCursor)
        m_waitCursor(false);
    if (!ok) {
        if (!repo.RollbackTrans() && !repo.m_linkLost)
            VeyMessageBox(QStringLiteral("CUDS::Promocja : Rollback() ERROR"), Vey::MB_ICONERROR);
        return failed(error);
    }
    if (!repo.CommitTrans()) {
        if (!repo.m_linkLost)
            VeyMessageBox(QStringLiteral("CUDS::Promocja : Commit() ERROR"), Vey::MB_ICONERROR);
        return failed(QStringLiteral("CUDS::Promocja : Commit() ERROR"));
    }
    if (localPromoted) {
        // Without the mark the repository's promotion is offered again at the next promotion.
        if (!m_query.Execute(QStringLiteral("UPDATE PARAM SET PAR_INT=1 WHERE PAR_ID=%1").arg(kParPromotion), 1))
            VeyMessageBox(QStringLiteral("Nie zapisano znacznika promocji w repozytorium.\n\n") + m_query.GetErrorText(), Vey::MB_ICONERROR);
        m_query.Close();
    }
    return 1;
}
