#pragma once
// The program's one settings object (VeyApp().m_settings): the library-wide settings of the table PARAM,
// the per-machine settings of the INI file VEYLumetra.ini, the application font, and the flags of the
// run that the start-up, the command line and the stocktaking set. Other parts read and write the members
// directly; Load reads them once at start-up, Save writes them back when the settings sheet closes with OK.
// The object keeps the PARAM values as it last read or wrote them: Save writes only the rows whose values
// differ from those, and only over a stored row that still holds them (another workstation may have
// changed it meanwhile).
//
// CreateAppFont and SetDlgFont need widgets: they are defined in ui/ProgramSettingsUi.cpp (library vey_ui).

#include "ParamIds.h"

#include <QList>
#include <QString>

#include <memory>

class CSQLConnection;
class QFont;
class QWidget;

class CProgramSettings {
public:
    CProgramSettings();
    virtual ~CProgramSettings();

    // LoadFrom with the application's main connection.
    [[nodiscard]] bool Load();
    // The INI values, then every PARAM row, then the defaults of missing values (announced and written).
    // A read of PARAM that fails is shown and writes nothing (no value is missing, none was read): false.
    [[nodiscard]] bool LoadFrom(CSQLConnection* connection);
    // Reads the PARAM rows again over the members, but for the settings this workstation changed and has
    // not saved yet; the INI and the defaults are left as they are. A failed read is shown: false.
    [[nodiscard]] bool Reread(CSQLConnection* connection);

    enum class SaveResult { Saved, ChangedElsewhere, Failed };
    // Writes, in one transaction on the main connection, the PARAM rows whose values differ from those last
    // read, each over its stored row locked and still holding the value read; then the INI values.
    // A row another workstation changed meanwhile (to another value than this one's) stops the save: the
    // settings so changed are named in one message (kStoredElsewhere), their stored values become the
    // values read while the members keep what was typed, nothing is written: ChangedElsewhere. A row the database refuses stops the save with
    // its one message and nothing written (the members keep their values): Failed.
    SaveResult Save();
    static const QString kStoredElsewhere;
    // Takes the values another workstation stored, as the last Save of other found them.
    void TakeStoredValues(const CProgramSettings& other);
    // The setting's value in memory is the one stored (written by the part that changed it, not by Save).
    void MarkStored(int id);
    // The settings sheet closed without saving: the settings in force go back to before (as they were,
    // with the values they had read, before the sheet read the stored ones), but for the settings that
    // changed since the sheet opened on opened (a switch of the sheet that acts at once), which stay.
    void Revert(const CProgramSettings& before, const CProgramSettings& opened);
    // The number a PARAM row holds now (par_int), for the settings taken at the moment they act (the loan
    // periods): another workstation may have stored a new value since this one read its settings. A row
    // missing or holding none gives the value in memory. False, told, when the row cannot be read.
    [[nodiscard]] bool ValueInForce(CSQLConnection* connection, int id, int& value) const;
    // Writes one PARAM row on the application's main connection: updated when present, else inserted.
    // The text is cut to 50 characters.
    bool SetParam(int id, int value, const QString& text);

    // (Re)creates the application font from the font size ("Arial", bold at 10 and 12 points).
    void CreateAppFont();
    // Gives the application font to a window and its direct child windows.
    void SetDlgFont(QWidget* window) const;
    // The application font; empty until CreateAppFont.
    const QFont* AppFont() const { return m_appFont.get(); }

    // Sets the fast backup folder (a trailing "/" added; an empty text gives the ARCH folder of the
    // working folder, which is created) and writes it to INI [Archiwizacja] "FastPath". Always 0.
    int SetFastPath(const QString& folder);
    // Reads INI [Archiwizacja] "FastPath" (default empty) into the member and returns it.
    QString GetFastPath();

    // Indexes of the six cataloguing options (digits of PARAM 21, in this order).
    enum CatalogOption {
        CAT_ADD_PUBLISHERS = 0,       // add new publishers to their dictionary
        CAT_ADD_PLACES = 1,           // add new places of publication
        CAT_ADD_RESPONSIBILITY = 2,   // add new statements of responsibility
        CAT_REPEAT_UKD = 3,           // several UKD symbols taken from subject headings
        CAT_MOVE_TO_OTHER_TYPE = 4,   // move copies to a description of another document type
        CAT_MODIFY_DESCRIPTIONS = 5,  // modify descriptions from the catalogue
    };

    // ---- Per-machine settings (INI) ----
    QString m_strFastPath;          // [Archiwizacja] "FastPath": quick archives folder, ends with "/"
    int m_nFontSize = 10;           // [B] "1": 8, 10 or 12 points
    int m_nIconSize = 32;           // [B] "2": toolbar and document-type image size; always 32 in memory
    unsigned char m_copiesGridWidths[5] = {20, 25, 25, 25, 30}; // [GridZosobEgz] "0".."4"

    // ---- Library-wide settings (PARAM); -1 until loaded ----
    int m_nLoanDaysStudents = -1;    // 1
    int m_nLoanDaysTeachers = -1;    // 2
    int m_nLoanDaysTextbooks = -1;   // 23
    int m_nLoanDaysSetBooks = -1;    // 3
    int m_nLoanDaysPeriodicals = -1; // 4
    int m_nSchoolYearScheme = -1;    // 5: 0 two terms, 1 three trimesters
    // 7 to 10 as "%Y-%m-%d"; ten underscores until loaded.
    QString m_strYearStart;
    QString m_strTerm2Start;
    QString m_strTerm3Start;
    QString m_strYearEnd;
    int m_nSchoolType = -1;          // 6: 0 one school, 1 group of schools
    int m_nReturnMode = -1;          // 15
    // Web orders, windows 1 and 2 (18, 19).
    int m_bOrderWindow2 = 0;         // 19 text: the second window is on
    int m_nOrderUntilHour[2] = {-1, -1};   // orders placed until this hour
    int m_nOrderReadyHour[2] = {-1, -1};   // fulfilled by this hour
    int m_nOrderNextDay[2] = {-1, -1};     // 0 or 1
    int m_bClosedDay[8] = {};        // 18 text: flag n is character n; 1 to 7 Monday to Sunday
    int m_nWebOrderLimitStudents = -1; // 20 low word
    int m_nWebOrderLimitTeachers = -1; // 20 high word
    int m_nCatalogOption[6] = {};    // 21 text digits, see CatalogOption
    int m_bWebReaderAccount = -1;    // 16 bit 0
    int m_bWebStatements = -1;       // 16 bit 1
    int m_bWebReturnDate = -1;       // 16 bit 2
    int m_nWebDocTypes = -1;         // 17
    int m_bWebOrders = -1;           // 16 bit 3
    int m_nReaderSessionMinutes = -1; // 16 text
    int m_nLockFailedLogins = -1;    // 22 high word
    int m_nLockMinutes = -1;         // 22 low word
    int m_nCardReader = 0;           // 40: 0 off, 1 contactless cards, 2 pupils' ID cards
    QString m_strRepoSyncDate;       // 43 text
    int m_nRepoSchoolId = 0;         // 44
    QString m_strRepoSchoolName;     // 44 text (at most 50 characters)
    int m_nVirtualLibrary = 0;       // 45 (read only)

    // ---- Flags of the run (never stored) ----
    int m_bAdminSwitch = 0;          // command-line "ADMIN"
    int m_bDiagAuth = 0;             // command-line "DIAGAUTH"
    int m_bZ3950 = 0;                // command-line "Z3950"
    int m_bArchiveBackupMode = 0;    // command-line archiving ("ARCH" ... "S")
    int m_bArchiveDeleteMode = 0;    // command-line deletion of old archives ("ARCH" ... "D")
    int m_bSockets = 0;              // the peer flag: networking usable
    int m_bServerMachine = 0;        // [MSSQL] "SQLServerLocalization" is "local"
    int m_bStocktakingOpen = 0;      // a stocktaking is open, as far as this workstation knows
    int m_nStocktakingCount = 0;     // number of stocktaking records
    int m_bRestoreAllowed = 0;       // the settings sheet unlocked the restore command once

private:
    // One PARAM row as the settings give it: the number and the text.
    struct ParamValue {
        int id = 0;
        int value = 0;
        QString text;
        bool operator==(const ParamValue& o) const { return id == o.id && value == o.value && text == o.text; }
    };
    // A row Save writes, with the setting's name and the texts of its failure.
    struct ParamRow {
        ParamValue v;
        const char* name;
        QString failure;
        unsigned icon;
    };
    QList<ParamRow> Rows() const;
    // The row id as the members give it.
    ParamValue Packed(int id) const;
    [[nodiscard]] bool ReadParams(CSQLConnection* connection);
    // The row as stored now (the value written when it cannot be read).
    static ParamValue StoredValue(CSQLConnection* connection, const ParamValue& written);
    void KeepRead();
    void ApplyValue(const ParamValue& v);

    void LoadIni();
    void ApplyParamRow(int id, bool intNull, const QString& intText, bool chrNull, const QString& chr);
    void ApplyDefaults();
    bool WriteParam(int id, int value, const QString& text, const QString& failure, unsigned icon);

    std::shared_ptr<QFont> m_appFont; // made by CreateAppFont (vey_ui)
    QList<ParamValue> m_read;         // the PARAM rows as last read or written
    QList<ParamValue> m_storedElsewhere; // rows the last Save found changed by another workstation
};
