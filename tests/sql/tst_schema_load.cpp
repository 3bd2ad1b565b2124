// A new database from the schema scripts is at the current versions, passes the start-up's finish-marker
// check, holds the first rows the program expects, and keeps the column orders that code reads and writes
// by position.
#include "SchemaProbe.h"

#include <QtTest>

using namespace SchemaProbe;
using TestDb::Kind;

// Makes the enum storable in a QVariant, the form in which Qt Test keeps the "kind" column that
// columnOrder and identities fetch back by type.
Q_DECLARE_METATYPE(TestDb::Kind)

namespace {
// The school year a library made today starts in (September to August).
int SchoolYearNow()
{
    // The date is read once so that month and year belong to the same day. For example, 15 March
    // 2025 gives 2024, and 1 September 2025 gives 2025.
    const QDate today = QDate::currentDate();
    return today.month() >= 9 ? today.year() : today.year() - 1;
}
} // namespace

// The slots share three databases, built once in initTestCase, and Qt Test runs them in the order
// they are declared. That order matters: mainFirstRows compares whole tables, such as the
// inventory books and the users, with their first contents, while identities adds rows to those
// same tables. A slot that writes therefore belongs after those that check first rows. A slot with
// a "_data" partner runs once for each row the partner adds.
class TestSchemaLoad : public QObject {
    Q_OBJECT
private:
    // Declared before the databases, so it is destroyed after them and the log folder outlives
    // their connections.
    QTemporaryDir m_home;
    // Null until initTestCase fills them and again after cleanupTestCase. The slots between use
    // them without a null check.
    std::unique_ptr<TestDb::Fresh> m_main, m_bank, m_repo;

    // Gives the data-driven tests the connection for the kind named in their row. The reference
    // belongs to the Fresh object, so it must not be kept past cleanupTestCase.
    CSQLConnection& db(Kind kind)
    {
        // Anything but Bank and Repository falls to the main database, so a new kind needs its own
        // case here or its rows would silently test the main schema.
        switch (kind) {
        case Kind::Bank: return m_bank->connection();
        case Kind::Repository: return m_repo->connection();
        default: return m_main->connection();
        }
    }

private slots:
    void initTestCase()
    {
        // Comes before the first database is opened, so that the data folder variable and the log
        // folder are in place when a script statement fails and has to be logged.
        PrepareHome(m_home);
        m_main = std::make_unique<TestDb::Fresh>(Kind::Main);
        m_bank = std::make_unique<TestDb::Fresh>(Kind::Bank);
        m_repo = std::make_unique<TestDb::Fresh>(Kind::Repository);
        // A failure here makes Qt Test skip the test functions, so they can count on three
        // complete databases.
        QVERIFY(m_main->ok() && m_bank->ok() && m_repo->ok());
    }
    void cleanupTestCase()
    {
        // Destroys the databases at a fixed point of the run instead of leaving it to the
        // destructor. reset() on a null pointer does nothing, so a half-finished initTestCase is
        // no problem.
        m_main.reset();
        m_bank.reset();
        m_repo.reset();
    }

    // The version checks of the start-up find nothing to upgrade.
    void versionsAndFinishMarker()
    {
        // The main database and the repository keep this version in row 11 and share its value;
        // the bank uses row 1 and a number of its own. A raised schema version has to be raised
        // here too.
        QCOMPARE(m_main->scalar("SELECT par_int FROM param WHERE par_id = 11"), QString("227"));
        // Joins both fields into one text, 1600 and "8" giving "1600/8". In SQL, || with a NULL
        // operand gives NULL, so a missing par_chr fails the comparison as well.
        QCOMPARE(m_main->scalar("SELECT par_int || '/' || par_chr FROM param WHERE par_id = 12"), QString("1600/8"));
        QCOMPARE(m_bank->scalar("SELECT par_int FROM param WHERE par_id = 1"), QString("109"));
        QCOMPARE(m_repo->scalar("SELECT par_int FROM param WHERE par_id = 11"), QString("227"));
        // The start-up's own query for the marker of a complete schema.
        QCOMPARE(m_main->scalar("SELECT count(*) FROM INFORMATION_SCHEMA.VIEWS WHERE lower(TABLE_NAME) = 'znacznik_konca'"),
                 QString("1"));
        // The check above finds the view by name in the catalogue; this one shows that it can also
        // be read and gives its single value.
        QCOMPARE(m_main->scalar("SELECT liczba FROM znacznik_konca"), QString("1"));
    }

    // The part after the slash tells NULL from an empty text: "0/<null>" means PAR_CHR is NULL,
    // while "0/" means it is set but empty. The two are different results here and must not be
    // swapped.
    void mainParameters_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("value"); // PAR_INT, "/" and PAR_CHR
        QTest::newRow("loan days, pupils") << 1 << "14/<null>";
        QTest::newRow("loan days, teachers") << 2 << "30/<null>";
        QTest::newRow("loan days, set books") << 3 << "7/<null>";
        QTest::newRow("loan days, periodicals") << 4 << "7/<null>";
        QTest::newRow("school-year scheme") << 5 << "0/<null>";
        QTest::newRow("school type") << 6 << "0/<null>";
        // A new library starts on the school year it is made in.
        const int y = SchoolYearNow();
        // The four dates are whole numbers in year-month-day form, two in the starting year and
        // two in the next. With y = 2024 they are 20240901, 20241101, 20250201 and 20250620.
        QTest::newRow("year start") << 7 << QString::number(y) + "0901/<null>";
        QTest::newRow("term II start") << 8 << QString::number(y) + "1101/<null>";
        QTest::newRow("term III start") << 9 << QString::number(y + 1) + "0201/<null>";
        QTest::newRow("year end") << 10 << QString::number(y + 1) + "0620/<null>";
        // Ids 11 and 12 are left out of this list because versionsAndFinishMarker checks them.
        QTest::newRow("no stocktaking open") << 14 << "0/<null>";
        QTest::newRow("return mode") << 15 << "0/<null>";
        QTest::newRow("web catalogue") << 16 << "3/1";
        QTest::newRow("web document types") << 17 << "1044984/<null>";
        QTest::newRow("web orders, window 1") << 18 << "112150/00000011";
        QTest::newRow("web orders, window 2") << 19 << "115180/0";
        QTest::newRow("web order limits") << 20 << "131074/<null>";
        QTest::newRow("cataloguing options") << 21 << "0/111001";
        QTest::newRow("reader account lock") << 22 << "196638/<null>";
        QTest::newRow("loan days, textbooks") << 23 << "60/<null>";
        QTest::newRow("card reader") << 40 << "0/";
        QTest::newRow("multi-user mode") << 41 << "0/<null>";
        QTest::newRow("password policy") << 42 << "0/<null>";
        QTest::newRow("repository date stamp") << 43 << "0/";
        QTest::newRow("repository school") << 44 << "0/";
        QTest::newRow("virtual library") << 45 << "0/";
    }
    void mainParameters()
    {
        QFETCH(int, id);
        QFETCH(QString, value);
        const QList<QStringList> rows =
            Rows(m_main->connection(), QString("SELECT par_int, par_chr FROM param WHERE par_id = %1").arg(id));
        // Catches a missing and a doubled parameter alike, and also a failed query, for which Rows
        // returns an empty list. It must come before rows[0], since QCOMPARE leaves the function
        // on failure.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].join('/'), value);
    }

    // The settings object reads only the first 31 rows in id order; every row it uses must be among them.
    void settingsRowsFitTheFirstBlock()
    {
        // The rows these tests name come to 28 ids, 45 being the highest. So at most three further
        // ids below 45 fit before row 45 drops out of the first 31.
        const QStringList ids = Column(m_main->connection(), "SELECT par_id FROM param ORDER BY 1 LIMIT 31");
        // The ids are compared as texts because Column returns texts. The id doubles as the
        // failure message, which names the missing row.
        for (const char* id : {"1", "7", "16", "21", "23", "40", "43", "44", "45"})
            QVERIFY2(ids.contains(id), id);
    }

    void mainFirstRows()
    {
        // The checks on Rows below compare complete tables, so an additional first row in the
        // scripts fails them just as a missing one does.
        CSQLConnection& c = m_main->connection();
        // The protected main inventory book, without a letter mark, first in the order.
        QCOMPARE(Rows(c, "SELECT ksinw_nazwa, ksinw_wyr_lit, ksinw_num FROM ksiega_inw ORDER BY ksinw_num"),
                 (QList<QStringList>{{"Główna", "", "1"}}));
        // The lending desk finds the two book kinds by lower-case text.
        QVERIFY(!m_main->scalar("SELECT RKS_ID FROM RODZ_KS WHERE RKS_TEKST='lektury'").isEmpty());
        QVERIFY(!m_main->scalar("SELECT RKS_ID FROM RODZ_KS WHERE RKS_TEKST='podręczniki'").isEmpty());
        // The "C" collation compares exact characters, so this shows that the text is stored with
        // a capital L. The lookup by 'lektury' above has to succeed as well, which needs a column
        // whose ordinary comparison ignores case.
        QCOMPARE(m_main->scalar("SELECT count(*) FROM RODZ_KS WHERE RKS_TEKST = 'Lektury' COLLATE \"C\""), QString("1"));
        // For these two dictionaries it is enough that they are not empty; their wording is not
        // fixed by the test.
        QVERIFY(m_main->scalar("SELECT count(*) FROM rodz_ub").toInt() > 0);
        QVERIFY(m_main->scalar("SELECT count(*) FROM spos_nab").toInt() > 0);
        // The administrator, whose password has never been set.
        QCOMPARE(Rows(c, "SELECT user_admin, lawe_csgewd FROM users"), (QList<QStringList>{{"1", "lawe_csge"}}));
        // The Z39.50 servers in their order, without any account.
        QCOMPARE(Column(c, "SELECT srv_nazwa FROM server ORDER BY srv_num"), (QStringList{"Biblioteka Narodowa", "ORPEG"}));
        // A comparison with NULL is not true in SQL, so servers whose user and password are NULL
        // or empty are not counted, and both forms pass.
        QCOMPARE(m_main->scalar("SELECT count(*) FROM server WHERE srv_user <> '' OR srv_pass <> ''"), QString("0"));
        // The creation of the database counts like a backup for the backup-age check.
        QCOMPARE(m_main->scalar("SELECT count(*) FROM backup_history WHERE bh_type = 'C'"), QString("1"));
    }

    void bankFirstRows()
    {
        // Compares the whole table by number and text, so an additional set in the bank fails too.
        // Numbers are written as texts because Rows returns every column as text.
        QCOMPARE(Rows(m_bank->connection(), "SELECT zst_www, zst_nazwa FROM zestaw ORDER BY zst_www"),
                 (QList<QStringList>{{"2", "Usunięte opisy"}, {"4", "Przejęte opisy"}}));
    }

    // Relations that code inserts into, updates or reads through "*" by column position.
    void columnOrder_data()
    {
        // The kind is part of each row because several relation names, OPIS and SERIA among them,
        // exist in more than one database with different columns.
        QTest::addColumn<TestDb::Kind>("kind");
        QTest::addColumn<QString>("relation");
        // One comma-separated text in lower case without spaces, exactly as columnOrder joins the
        // result of Columns. Lists broken over several lines are glued together by the compiler,
        // so each piece but the last must end in a comma or two names would merge.
        QTest::addColumn<QString>("columns");
        const Kind M = Kind::Main, B = Kind::Bank, R = Kind::Repository;
        // Shared by the reader tables of the main database and the repository, which must
        // therefore keep the same layout.
        const QString reader = "id,nazw,imie,nazim,klasa,szk,kod,adres,tel,haslo,v,uwagi,dataft,foto,kodrfid,userpr_id,"
                               "datapr,useram_id,dataam,bd_zrdldn,bd_infodb,bd_sprz,pesel";
        // The comparison is exact: a column added even at the end fails it. When a layout changes
        // on purpose, the code that uses positions has to change together with the list here.
        QTest::newRow("OPIS") << M << "OPIS"
                              << "opis_id,opis_rks_id,opis_typ,opis_tytul,opis_autor,opis_ozn_tomu,opis_mwyd,opis_wydawca,"
                                 "opis_rwyd,opis_dane,opis_tytul_odmienny_id";
        QTest::newRow("HASLA_OS") << M << "HASLA_OS"
                                  << "hos_id,hos_flaga,hos_num_gr,hos_katal,hos_dodat,hos_tekst,hos_dane,hos_typ_dok,"
                                     "hos_icon,hos_numer,hos_date";
        QTest::newRow("SLOWA_KL") << M << "SLOWA_KL"
                                  << "skl_id,skl_wlasc,skl_katal,skl_temat,skl_dodat,skl_tekst,skl_dane,skl_typ_dok,"
                                     "skl_odsylacz,skl_icon";
        QTest::newRow("KAT_TYTUL") << M << "KAT_TYTUL" << "ktyt_id,ktyt_dodat,ktyt_tekst,ktyt_typ_dok";
        QTest::newRow("KAT_UKD") << M << "KAT_UKD" << "kukd_id,kukd_dodat,kukd_tekst,kukd_typ_dok";
        QTest::newRow("SERIA") << M << "SERIA" << "ser_id,ser_dodat,ser_tekst,ser_typ_dok,ser_icon";
        QTest::newRow("SLOWN_WYD") << M << "SLOWN_WYD" << "slwyd_id,slwyd_dodat,slwyd_text";
        QTest::newRow("SLOWN_MSCWYD") << M << "SLOWN_MSCWYD" << "slmscwyd_id,slmscwyd_dodat,slmscwyd_text";
        QTest::newRow("SLOWN_OZNODP") << M << "SLOWN_OZNODP" << "sloznodp_id,sloznodp_dodat,sloznodp_text";
        QTest::newRow("RODZ_KS") << M << "RODZ_KS" << "rks_id,rks_num,rks_tekst";
        QTest::newRow("RODZ_UB") << M << "RODZ_UB" << "rub_id,rub_num,rub_tekst";
        QTest::newRow("SPOS_NAB") << M << "SPOS_NAB" << "spn_id,spn_num,spn_tekst";
        QTest::newRow("KSIEGA_INW") << M << "KSIEGA_INW"
                                    << "ksinw_id,ksinw_num,ksinw_wyr_lit,ksinw_nazwa,ksinw_ost_ub,ksinw_wrt_ub,ksinw_sum_ru";
        QTest::newRow("UBYTEK") << M << "UBYTEK" << "ub_id,ub_rub_id,ub_numer,ub_data";
        // The columns are not grouped by prefix: zas_tytul and zas_autor, for instance, come after
        // a run of zcz_ columns. The list follows the relation's real order and must not be
        // tidied.
        QTest::newRow("ZASOB") << M << "ZASOB"
                               << "zas_id,zas_typ,zas_opis_id,zas_ksinw_id,zas_nri,zas_barcod,zas_status,zas_uwagi,zks_ub_id,"
                                  "zks_spn_id,zks_data_wps,zks_cena,zks_r_ceny,zks_nr_dow_wpl,zks_sygnat,zks_ozn_tomu,"
                                  "zcz_rok,zcz_szereg,zcz_num_zesz,zcz_rocznik,zcz_ilosc_razem,zcz_ilosc_wypoz,zas_tytul,"
                                  "zas_autor,zcz_isrocznik,zas_rcz_id";
        QTest::newRow("USERS") << M << "USERS"
                               << "user_id,user_num,user_name,lawe_csgewd,user_rname,user_rsurname,user_lastpc,user_admin";
        QTest::newRow("uCZYTL") << M << "uCZYTL" << reader;
        // The first four columns are the same in uWYPOZ and uSTWYP; only uWYPOZ has num_prolongat
        // as a fifth.
        QTest::newRow("uWYPOZ") << M << "uWYPOZ" << "cz_id,wol_id,dt_wyp,dt_zwr,num_prolongat";
        QTest::newRow("uSTWYP") << M << "uSTWYP" << "cz_id,wol_id,dt_wyp,dt_zwr";
        QTest::newRow("uODW") << M << "uODW" << "cz_id,dt_odw";
        QTest::newRow("WYST_ZST") << M << "WYST_ZST" << "wst_zst_id,wst_opis_id";
        QTest::newRow("SKONTRUM_INFO") << M << "SKONTRUM_INFO"
                                       << "ski_id,ski_data_start,ski_data_stop,ski_uwagi_start,ski_uwagi_stop,"
                                          "ski_ksinw_lista,ski_status";
        QTest::newRow("HOLDINGCHECK") << M << "HOLDINGCHECK"
                                      << "id,number,startdate,startnote,enddate,endnote,status,attachments,committee,"
                                         "committeenotes,inspectionbasis,lastholdingcheck_id,lastholdingcheckold_id";
        QTest::newRow("HOLDINGCHECKENTRY") << M << "HOLDINGCHECKENTRY"
                                           << "id,author,title,titlepartnumber,signature,currency,price,inventorynumber,"
                                              "barcode,holdingcheckid,inventorybookid,documenttype,status,copyid,statusbeforewithdrawal";
        // Five values appear twice, once under a name ending in _char and once plain. The two
        // stand far apart: counted from 0, zks_cena_char is column 15 and zks_cena is column 25,
        // so a reader by position must pick the right one.
        QTest::newRow("ZASOB_KSINW") << M << "ZASOB_KSINW"
                                     << "zas_nri,ksinw_wyr_lit,zks_data_wps,zas_id,zks_sygnat,zks_ozn_tomu,zas_barcod_char,"
                                        "zas_opis_id,ksinw_id,zks_ub_id,zas_status,opis_autor,opis_tytul,opis_ozn_tomu,"
                                        "ub_numer_char,zks_cena_char,zas_typ,opis_rwyd,opis_wydawca,zks_nr_dow_wpl,"
                                        "spn_tekst_char,rks_tekst_char,zks_r_ceny,zas_ksinw_id,zas_uwagi,zks_cena,rks_tekst,"
                                        "ub_numer,spn_tekst,zas_barcod,zks_spn_id";
        QTest::newRow("LSTZAM") << M << "LSTZAM"
                                << "numer,opis_tytul,opis_autor,nazim,szkkla,dt_odb,godz,stat,cz_id,wol_id,opis_typ,zas_typ,"
                                   "status,zas_nri,zas_ksinw_id,zks_sygnat";
        QTest::newRow("LSTCZYT1") << M << "LSTCZYT1" << "klasa,nazw,imie,uwagi,a,id,nazim";
        // The columns of LSTCZYT1 with szk put in front, which moves each of them by one: klasa is
        // column 0 there and column 1 here. The repository's LSTCZYT2 puts placowka before that,
        // so klasa is column 2.
        QTest::newRow("LSTCZYT2") << M << "LSTCZYT2" << "szk,klasa,nazw,imie,uwagi,a,id,nazim";

        // The bank's OPIS has no opis_rks_id, so opis_typ is column 1 here but column 2 in the
        // main database. Positions cannot be carried over from one database to the other.
        QTest::newRow("bank OPIS") << B << "OPIS"
                                   << "opis_id,opis_typ,opis_tytul,opis_autor,opis_ozn_tomu,opis_mwyd,opis_wydawca,opis_rwyd,"
                                      "opis_numer,opis_nr_kontr,opis_data_mod,opis_dane,opis_przej";
        QTest::newRow("bank KAT_TYTUL") << B << "KAT_TYTUL" << "ktyt_id,ktyt_dodat,ktyt_tekst,ktyt_typ_dok";
        QTest::newRow("bank KAT_UKD") << B << "KAT_UKD" << "kukd_id,kukd_dodat,kukd_tekst,kukd_typ_dok";
        QTest::newRow("bank SERIA") << B << "SERIA" << "ser_id,ser_dodat,ser_tekst,ser_typ_dok";
        // Four columns against eleven in the main database's table of the same name.
        QTest::newRow("bank HASLA_OS") << B << "HASLA_OS" << "hos_id,hos_dodat,hos_tekst,hos_typ_dok";
        QTest::newRow("bank SLOWA_KL") << B << "SLOWA_KL" << "skl_id,skl_dodat,skl_tekst,skl_typ_dok";
        QTest::newRow("bank KAT_ISBN") << B << "KAT_ISBN" << "kis_id,kis_tekst,kis_typ_dok";
        QTest::newRow("bank KAT_NUMER") << B << "KAT_NUMER" << "knum_id,knum_tekst,knum_typ_dok";
        QTest::newRow("bank WYST_TYT") << B << "WYST_TYT" << "wst_ktyt_id,wst_opis_id";
        QTest::newRow("bank WYST_ISBN") << B << "WYST_ISBN" << "wis_kis_id,wis_opis_id";
        QTest::newRow("bank WYST_NUM") << B << "WYST_NUM" << "wnum_knum_id,wnum_opis_id";
        QTest::newRow("bank WYST_HOS") << B << "WYST_HOS" << "wst_hos_id,wst_opis_id";
        QTest::newRow("bank WYST_ZST") << B << "WYST_ZST" << "wst_zst_id,wst_opis_id";
        QTest::newRow("bank FTP_LIST") << B << "FTP_LIST" << "ftp_id,ftp_size,ftp_name,ftp_data,ftp_rodzaj";

        QTest::newRow("repository uCzytl") << R << "uCzytl" << reader;
        QTest::newRow("repository uZaleglosci") << R << "uZaleglosci" << "id_zal,id_cz,idszkol,ilosc";
        QTest::newRow("repository LSTCZYT2") << R << "LSTCZYT2" << "placowka,szk,klasa,nazw,imie,uwagi,a,id,nazim";
    }
    void columnOrder()
    {
        QFETCH(TestDb::Kind, kind);
        QFETCH(QString, relation);
        QFETCH(QString, columns);
        // Columns returns an empty list when its SELECT fails, so a missing relation shows up as
        // an empty text against the expected names.
        QCOMPARE(Columns(db(kind), relation).join(','), columns);
    }

    // Keys are given by the database when an insert leaves them out, and an explicit key is still taken.
    void identities_data()
    {
        // The identities test cuts these statements up by position, so each must keep one form:
        // the table name as the third word, the first "(" opening the column list, and "VALUES ("
        // written with exactly one space. Give each table only one row per database: the test
        // leaves key 9000 behind, which would then be the highest key and break a second run's
        // check for consecutive keys.
        QTest::addColumn<TestDb::Kind>("kind");
        QTest::addColumn<QString>("insert"); // %1 makes each row's text unique
        QTest::addColumn<QString>("key");
        const Kind M = Kind::Main, B = Kind::Bank, R = Kind::Repository;
        QTest::newRow("OPIS") << M << "INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL) VALUES (11, 't%1')" << "OPIS_ID";
        QTest::newRow("KAT_TYTUL") << M << "INSERT INTO KAT_TYTUL (KTYT_TEKST) VALUES ('t%1')" << "KTYT_ID";
        QTest::newRow("KAT_UKD") << M << "INSERT INTO KAT_UKD (KUKD_TEKST) VALUES ('t%1')" << "KUKD_ID";
        QTest::newRow("SERIA") << M << "INSERT INTO SERIA (SER_TEKST) VALUES ('t%1')" << "SER_ID";
        QTest::newRow("HASLA_OS") << M << "INSERT INTO HASLA_OS (HOS_TEKST) VALUES ('t%1')" << "HOS_ID";
        QTest::newRow("SLOWA_KL") << M << "INSERT INTO SLOWA_KL (SKL_TEKST) VALUES ('t%1')" << "SKL_ID";
        QTest::newRow("SLOWN_WYD") << M << "INSERT INTO SLOWN_WYD (SLWYD_TEXT) VALUES ('t%1')" << "SLWYD_ID";
        QTest::newRow("ZESTAW") << M << "INSERT INTO ZESTAW (ZST_NAZWA) VALUES ('t%1')" << "ZST_ID";
        // arg() replaces every %1 in the text, so the letter mark and the name both become unique,
        // as in 'K101' and 't101'.
        QTest::newRow("KSIEGA_INW") << M << "INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('K%1', 't%1')"
                                    << "KSINW_ID";
        QTest::newRow("UBYTEK") << M << "INSERT INTO UBYTEK (UB_RUB_ID, UB_NUMER) VALUES (1, %1)" << "UB_ID";
        // Takes a description from OPIS, which the OPIS row above has filled in a full run. If
        // OPIS is empty, as it may be when this row is run alone, min() gives NULL. The brackets
        // of the subquery do no harm, because they come after "VALUES (".
        QTest::newRow("ZASOB") << M
                               << "INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI) "
                                  "VALUES (0, (SELECT min(OPIS_ID) FROM OPIS), 1, %1)"
                               << "ZAS_ID";
        QTest::newRow("uCZYTL") << M << "INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK) VALUES ('t%1', 'a', 't%1 a', 'N', '')"
                                << "ID";
        QTest::newRow("HOLDINGCHECK") << M << "INSERT INTO HOLDINGCHECK (number, status) VALUES (%1, 1)" << "id";
        QTest::newRow("SKONTRUM_INFO") << M << "INSERT INTO SKONTRUM_INFO (SKI_KSINW_LISTA, SKI_STATUS) VALUES ('%1', 0)"
                                       << "SKI_ID";
        QTest::newRow("SERVER") << M
                                << "INSERT INTO SERVER (SRV_NAZWA, SRV_ADRES, SRV_PORT, SRV_DATABASE) VALUES ('t%1', 'h', 210, 'd')"
                                << "SRV_ID";
        QTest::newRow("USERS") << M << "INSERT INTO USERS (USER_NAME) VALUES ('t%1')" << "USER_ID";
        QTest::newRow("BACKUP_HISTORY") << M << "INSERT INTO BACKUP_HISTORY (BH_DATABASE, BH_TYPE) VALUES ('t%1', 'D')"
                                        << "BH_ID";
        QTest::newRow("bank OPIS") << B << "INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL) VALUES (11, 't%1')" << "OPIS_ID";
        QTest::newRow("bank KAT_ISBN") << B << "INSERT INTO KAT_ISBN (KIS_TEKST) VALUES ('%1')" << "KIS_ID";
        QTest::newRow("bank FTP_LIST") << B << "INSERT INTO FTP_LIST (FTP_SIZE, FTP_NAME, FTP_RODZAJ) VALUES (%1, 'f', 0)"
                                       << "FTP_ID";
        QTest::newRow("repository uCzytl") << R << "INSERT INTO uCzytl (NAZW) VALUES ('t%1')" << "ID";
        QTest::newRow("repository uSzkola") << R << "INSERT INTO uSzkola (nazwa) VALUES ('t%1')" << "id";
        QTest::newRow("repository uZaleglosci") << R << "INSERT INTO uZaleglosci (ID_CZ, IDSZKOL, ILOSC) VALUES (1, 1, %1)"
                                                << "ID_ZAL";
    }
    void identities()
    {
        QFETCH(TestDb::Kind, kind);
        QFETCH(QString, insert);
        QFETCH(QString, key);
        CSQLConnection& c = db(kind);
        // Takes the third word: "INSERT INTO OPIS (..." split at spaces gives "OPIS" at index 2.
        const QString table = insert.section(' ', 2, 2);
        QString error;
        // Two inserts without a key. The numbers only keep the rows' texts apart and have nothing
        // to do with the keys.
        QVERIFY2(Exec(c, insert.arg(101), &error), qPrintable(error));
        QVERIFY2(Exec(c, insert.arg(102), &error), qPrintable(error));
        // The newest key comes first. This relies on generated keys being higher than those of the
        // first rows, and on the explicit key 9000 not being there yet.
        const QStringList keys = Column(c, QString("SELECT %1 FROM %2 ORDER BY %1 DESC LIMIT 2").arg(key, table));
        QCOMPARE(keys.size(), 2);
        QVERIFY(keys[1].toInt() > 0);
        // The two generated keys must follow each other directly, for example 2 and then 1 in a
        // table that was empty. An insert between the two above would break this.
        QCOMPARE(keys[0].toInt(), keys[1].toInt() + 1);
        // An explicit key (GENERATED BY DEFAULT) is taken as given.
        const QString withKey = insert.arg(103);
        // Finds the two places where the key is slipped in. For KAT_TYTUL, "(KTYT_TEKST) VALUES
        // ('t103')" becomes "(KTYT_ID, KTYT_TEKST) VALUES (9000, 't103')".
        const qsizetype open = withKey.indexOf('(');
        const qsizetype values = withKey.indexOf(QStringLiteral("VALUES ("));
        // "VALUES (" has 8 characters, so the middle piece runs from open + 1 up to values + 8,
        // which makes its length values - open + 7. The rest, from values + 8 on, is the old value
        // list with its closing bracket.
        const QString explicitInsert = withKey.left(open + 1) + key + ", " + withKey.mid(open + 1, values - open + 7) +
                                       "9000, " + withKey.mid(values + 8);
        // The failure message shows the assembled statement before the server's error, since that
        // text stands nowhere in the test data.
        QVERIFY2(Exec(c, explicitInsert, &error), qPrintable(explicitInsert + ": " + error));
        // Reads the row back by its key, so an insert that succeeded but was given another number
        // fails here.
        QCOMPARE(Column(c, QString("SELECT count(*) FROM %1 WHERE %2 = 9000").arg(table, key)), QStringList{"1"});
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSchemaLoad)
#include "tst_schema_load.moc"
