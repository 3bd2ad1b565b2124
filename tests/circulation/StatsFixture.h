#pragma once
// A small school year with known answers for the statistics tests: school "SP1" with the classes 1a
// (Ala, Bob and the deleted Dan) and 2b (Cel), one teacher, a set book, a book without a kind and a
// periodical issue; loans, library visits and reading-room visits from September to February, a visit in
// the year's last month, which the year ends in the middle of, and a loan and a visit after its end.
//
//   loans   2026-09-10 Ala set book, Ala other book, Dan other book; 2026-09-11 Bob set book;
//           2026-10-05 Ala periodical; 2027-01-31 teacher set book; 2027-02-01 Cel other book;
//           2027-02-22 Cel set book; 2027-06-28 Ala other book (after the year's end)
//   now     Ala other book, teacher set book
//   visits  2026-09-10 (twice), 2026-09-11, 2026-10-05, 2027-02-01, 2027-06-25, 2027-06-28 (after the end)
//   room    2026-09-10 5, 2026-09-12 -3, 2026-10-05 NULL
// Two terms: 2026-09-01, 2027-02-01, year end 2027-06-26. Three terms: the third from 2027-02-15, so that
// February is split between the second and the third, with a loan of Cel in each part.

#include "CircFixture.h"

struct StatsFixture : CircFixture {
    int ala = 0, bob = 0, cel = 0, dan = 0, teacher = 0;
    int setBook = 0, otherBook = 0, periodical = 0;

    bool addVisits()
    {
        return db->exec(QStringLiteral("INSERT INTO uODW (CZ_ID, DT_ODW) VALUES (%1, '2026-09-10'), (%2, '2026-09-10'), "
                                       "(%3, '2026-09-11'), (%1, '2026-10-05'), (%4, '2027-02-01'), (%4, '2027-06-25'), "
                                       "(%1, '2027-06-28')")
                            .arg(QString::number(ala), QString::number(dan), QString::number(bob), QString::number(cel)));
    }

    // Ewa, the only reader of class SP1 3c and no longer active, with two loans on visit days of
    // September (a set book and the other book); her id, 0 when she could not be stored.
    int inactivePupil()
    {
        const int ewa = db->scalar("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK, V) VALUES ('Ewa', 'X', 'Ewa X', '3c', "
                                   "'SP1', 0) RETURNING ID").toInt();
        return db->exec(QStringLiteral("INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP) VALUES (%1, %2, '2026-09-10'), "
                                       "(%1, %3, '2026-09-11')")
                            .arg(QString::number(ewa), QString::number(setBook), QString::number(otherBook)))
                   ? ewa
                   : 0;
    }

    bool setUpYear()
    {
        if (!setUp())
            return false;
        settings.m_nSchoolYearScheme = 0;
        settings.m_strYearStart = QStringLiteral("2026-09-01");
        settings.m_strTerm2Start = QStringLiteral("2027-02-01");
        settings.m_strTerm3Start = QStringLiteral("2027-02-15");
        settings.m_strYearEnd = QStringLiteral("2027-06-26");
        const auto add = [this](const QString& name, const QString& klasa, const QString& szk, int v) {
            return db->scalar(QStringLiteral("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK, V) VALUES "
                                             "('%1', 'X', '%1 X', '%2', '%3', %4) RETURNING ID")
                                  .arg(name, klasa, szk, QString::number(v)))
                .toInt();
        };
        ala = add("Ala", "1a", "SP1", 1);
        bob = add("Bob", "1a", "SP1", 1);
        cel = add("Cel", "2b", "SP1", 1);
        dan = add("Dan", "1a", "SP1", 0);
        teacher = add("Tom", "N", "", 1);
        setBook = copy("Lalka", 1, "K1", setBooks);
        otherBook = copy("Inna", 2, "K2");
        periodical = issue("Gazeta", 3);
        const auto loan = [](int r, int c, const char* d) { return QStringLiteral("(%1, %2, '%3')").arg(QString::number(r), QString::number(c), d); };
        return db->exec(QStringLiteral("INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP) VALUES %1")
                            .arg(QStringList{loan(ala, setBook, "2026-09-10"), loan(ala, otherBook, "2026-09-10"),
                                             loan(dan, otherBook, "2026-09-10"), loan(bob, setBook, "2026-09-11"),
                                             loan(ala, periodical, "2026-10-05"), loan(teacher, setBook, "2027-01-31"),
                                             loan(cel, otherBook, "2027-02-01"), loan(cel, setBook, "2027-02-22"),
                                             loan(ala, otherBook, "2027-06-28")}
                                     .join(", ")))
               && db->exec(QStringLiteral("INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP) VALUES (%1, %2, '2026-09-10'), "
                                          "(%3, %4, '2027-01-31')").arg(QString::number(ala), QString::number(otherBook), QString::number(teacher), QString::number(setBook)))
               && addVisits()
               && db->exec("INSERT INTO uODWCZ (DT_ODW, ILOSC) VALUES ('2026-09-10', 5), ('2026-09-12', -3), ('2026-10-05', NULL)");
    }
};
