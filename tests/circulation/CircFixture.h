#pragma once
// A fresh main database with a few readers, books and periodical issues, the settings the lending desk
// reads, and the circulation controller installed, for the circulation tests.

#include "db/AppContext.h"
#include "db/AppPaths.h"
#include "db/CProgramSettings.h"
#include "circulation/CUDS.h"
#include "tests/support/TestDb.h"

#include <QtTest>
#include <memory>

class CircFixture {
public:
    std::unique_ptr<TestDb::Fresh> db;
    std::unique_ptr<CUDS> uds;
    CProgramSettings settings;
    int bookB = 0;      // inventory book with the letter mark "B"
    int setBooks = 0;   // RODZ_KS id of "lektury"
    int textbooks = 0;  // RODZ_KS id of "podręczniki"

    QTemporaryDir home;

    bool setUp()
    {
        VeyApp().m_workingFolder = home.path() + "/Korfin/VEY Lumetra";
        QDir().mkpath(VeyApp().m_workingFolder + "/LOG");
        // A failed statement is logged there: without the folder each one adds a box of its own.
        QDir().mkpath(VeyPaths::LogFolder());
        db = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main);
        if (!db->ok())
            return false;
        VeyApp().m_mainConnection.Close();
        VeyApp().m_mainConnection.SetDSN(db->connectionString());
        if (!VeyApp().m_mainConnection.Open())
            return false;
        settings.m_nLoanDaysStudents = 14;
        settings.m_nLoanDaysTeachers = 30;
        settings.m_nLoanDaysSetBooks = 7;
        settings.m_nLoanDaysTextbooks = 300;
        settings.m_nLoanDaysPeriodicals = 3;
        settings.m_nSchoolType = 0;
        settings.m_strYearStart = QStringLiteral("2026-09-01");
        settings.m_strYearEnd = QStringLiteral("2027-06-26");
        // The desk lends with the periods stored in the library: the same there.
        if (!db->exec("UPDATE PARAM SET PAR_INT = CASE PAR_ID WHEN 1 THEN 14 WHEN 2 THEN 30 WHEN 3 THEN 7 WHEN 23 THEN 300 "
                      "WHEN 4 THEN 3 END WHERE PAR_ID IN (1, 2, 3, 4, 23)"))
            return false;
        VeyApp().m_settings = &settings;
        VeyApp().m_repositoryFlag = 0;
        bookB = db->scalar("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('B', 'Beletrystyka') "
                           "RETURNING KSINW_ID").toInt();
        setBooks = db->scalar("INSERT INTO RODZ_KS (RKS_TEKST) VALUES ('lektury') ON CONFLICT (RKS_TEKST) DO UPDATE "
                              "SET RKS_TEKST = EXCLUDED.RKS_TEKST RETURNING RKS_ID").toInt();
        textbooks = db->scalar("INSERT INTO RODZ_KS (RKS_TEKST) VALUES ('podręczniki') ON CONFLICT (RKS_TEKST) DO "
                               "UPDATE SET RKS_TEKST = EXCLUDED.RKS_TEKST RETURNING RKS_ID").toInt();
        uds = std::make_unique<CUDS>();
        SetUDS(uds.get());
        return bookB > 0 && setBooks > 0 && textbooks > 0;
    }

    void tearDown()
    {
        SetUDS(nullptr);
        uds.reset();
        VeyApp().m_mainConnection.Close();
        VeyApp().m_settings = nullptr;
        db.reset();
    }

    int reader(const QString& nazw, const QString& imie, const QString& klasa, const QString& kod = QString())
    {
        return db->scalar(QStringLiteral("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK, KOD) VALUES "
                                         "('%1', '%2', '%1 %2', '%3', '', %4) RETURNING ID")
                              .arg(nazw, imie, klasa, kod.isEmpty() ? QStringLiteral("NULL") : "'" + kod + "'"))
            .toInt();
    }

    // A book copy with its description; kind 0 for none.
    int copy(const QString& title, int nri, const QString& barcode = QString(), int kind = 0)
    {
        const int opis = db->scalar(QStringLiteral("INSERT INTO OPIS (OPIS_TYTUL, OPIS_AUTOR, OPIS_RKS_ID) VALUES "
                                                   "('%1', 'Autor', %2) RETURNING OPIS_ID")
                                        .arg(title, kind ? QString::number(kind) : QStringLiteral("NULL")))
                             .toInt();
        return db->scalar(QStringLiteral("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZAS_BARCOD) "
                                         "VALUES (0, %1, %2, %3, %4) RETURNING ZAS_ID")
                              .arg(QString::number(opis),
                                   QString::number(bookB),
                                   QString::number(nri),
                                   barcode.isEmpty() ? QStringLiteral("NULL") : "'" + barcode + "'"))
            .toInt();
    }

    // A periodical issue with its number of copies.
    int issue(const QString& title, int copies, int out = 0)
    {
        const int opis = db->scalar(QStringLiteral("INSERT INTO OPIS (OPIS_TYTUL, OPIS_AUTOR) VALUES ('%1', 'Redakcja') "
                                                   "RETURNING OPIS_ID").arg(title)).toInt();
        return db->scalar(QStringLiteral("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_NRI, ZCZ_ILOSC_RAZEM, "
                                         "ZCZ_ILOSC_WYPOZ, ZCZ_SZEREG) VALUES (1, %1, %1, %2, %3, 1) RETURNING ZAS_ID")
                              .arg(QString::number(opis), QString::number(copies), QString::number(out)))
            .toInt();
    }

    // Puts the copy into the register of losses, marked as the register marks it: its status and its entry.
    void withdraw(int copyId)
    {
        const int u = db->scalar("INSERT INTO UBYTEK (UB_DATA) VALUES ('2026-01-01') RETURNING UB_ID").toInt();
        QVERIFY(db->exec(QStringLiteral("UPDATE ZASOB SET ZAS_STATUS=1, ZKS_UB_ID=%1 WHERE ZAS_ID=%2").arg(QString::number(u), QString::number(copyId))));
    }

    int count(const QString& sql) { return db->scalar(sql).toInt(); }
};
