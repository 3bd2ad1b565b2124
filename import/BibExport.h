#pragma once
// The export of bibliographic data: the subject-heading dictionary or catalogue descriptions of the main
// database written into one text file of MARC-like records, in the line layout the MARC text import reads
// ("245 0$aTitle : $bsubtitle"), in code page 1250. Each record is CR LF followed by its lines, each
// ended by CR LF; the 001 line names the installation and the record's key, the 997 line the program and
// database versions. Descriptions get their headings, series and subject headings written out as texts
// and ISBD punctuation. Values carry "$", "%" and "~" escaped (MarcText), so that the import of the own
// dialect reads them back unchanged; what code page 1250 cannot hold is written as "?" and named.
//
// CBibExport runs on a worker thread of its dialog; its progress is kept in members the dialog's timer
// reads. Its questions and messages go through callbacks the dialog routes to its own thread.

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class CSQLConnection;
class CSQLQuery;
class QFileDevice;

class CBibExport {
public:
    enum Kind { Headings = 0, DescriptionsByKind = 1, DescriptionsOfStatement = 2 };

    CBibExport();
    ~CBibExport();
    CBibExport(const CBibExport&) = delete;
    CBibExport& operator=(const CBibExport&) = delete;

    // ---- set by the caller before Start ----
    CSQLConnection* connection = nullptr; // the main connection
    QString installationId;               // the text after "vvey" in the 001 line
    QString databaseVersionText = QStringLiteral("0.0");
    int programVersion = 1600;

    // Stores the choice and begins the worker; false while an export runs.
    bool Start(const QString& path, int kind, const QString& selection);
    // The worker's body, on the calling thread; true when the export ran to its end.
    bool Run(const QString& path, int kind, const QString& selection);
    bool Wait(int milliseconds = -1);
    bool Running() const { return m_running.load(); }

    // ---- progress, read by the dialog's timer ----
    void RequestCancel() { m_cancelRequest = true; }
    QString Label() const;
    QString Count() const;
    int BarMax() const { return m_barMax.load(); }
    int BarPos() const { return m_barPos.load(); }
    int Written() const { return m_written.load(); }

    // Questions (Yes/No) and messages of the worker; without them questions get Yes and messages go to
    // the message-box seam.
    std::function<bool(const QString&)> askYesNo;
    std::function<void(const QString&)> message;
    // Called on the worker thread when the export has ended.
    std::function<void()> finished;

    // ---- the record texts (public for their tests) ----
    // "16.00.8" for 1600.
    static QString ProgramVersionText(int version);
    QString FirstLine(const QString& key) const;
    QString LastLine() const;
    // The flag text of kind 1 from the seven document-kind choices, in the order "książki", "dok.
    // dźwiękowe", "dok. filmowe", "dok. elektroniczne", "druki muzyczne", "kartoteka", "dok. kartograficzny".
    static QString KindFlags(const bool kinds[7]);
    // The SELECT of the descriptions of kind 1 or 2 (the statement name quoted); count gives count(*).
    static QString DescriptionQuery(int kind, const QString& selection, bool count);
    // A heading's record text with its references written as 450 lines.
    QString BuildHeadingRecord(int id, const QString& data, const QStringList& references) const;
    // A description's record text; the headings, series and subject headings are read on the connection.
    // A read that fails leaves its diagnostics in ReadError (the record is then not whole).
    QString BuildDescriptionRecord(int id, int type, const QString& data) const;
    const QString& ReadError() const { return m_readError; }
    // The keys of the records of the last export that held characters code page 1250 cannot (written as
    // "?"; the export names them when it ends).
    const QList<int>& OutsideCodePage() const { return m_outsideCodePage; }
    // The keys of the records of the last export with values that begin or end with a blank, which the
    // file cannot carry (named when the export ends).
    const QList<int>& WithEdgeBlanks() const { return m_withEdgeBlanks; }
    // The records of the last export whose fields naming a heading or a series no longer in its
    // dictionary were left out: "key (tags)" (named when the export ends).
    const QStringList& WithLeftOutFields() const { return m_withLeftOut; }
    // ISBD punctuation of one line "TTTII$a..." (what it writes into 240 and 501 the import takes off
    // again with MarcText::UndoExportPunctuation: the two change together).
    static QString Punctuate(const QString& line);
    // The 245 line with its subfields in the order a, h, b, n, p, c.
    static QString Regroup245(const QString& line);

private:
    // Writes the record text of every row of sql (counted by countSql) into the file, with the progress
    // under label and the cancel question between rows; a null record text leaves the row out.
    bool ExportRecords(const QString& path, const QString& countSql, const QString& emptyText, const QString& label,
                       const QString& sql, const std::function<QString(const CSQLQuery&, int)>& record);
    bool ExportHeadings(const QString& path);
    bool ExportDescriptions(const QString& path, int kind, const QString& selection);
    bool WriteRecord(QFileDevice& file, const QString& record);
    void ReadFailed(const QString& diagnostics);
    bool CancelRequested();
    void SetLabel(const QString& label, const QString& count);
    void Ask(const QString& text, bool& yes);
    void Tell(const QString& text);
    // DODAT and TEKST of a row of HASLA_OS, SERIA or SLOWA_KL; a null string for a key of 0 or no row.
    // A key that names no row is noted as a field of the tag left out of the record.
    QString Lookup(const QString& table, const QString& key, const QString& tag) const;

    // The diagnostics of the first failed read of a record's texts.
    mutable QString m_readError;
    QList<int> m_outsideCodePage;
    QList<int> m_withEdgeBlanks;
    mutable bool m_edgeBlanks = false; // the record being built has a value with blanks at its ends
    mutable QStringList m_leftOut;     // the tags of the fields left out of the record being built
    QStringList m_withLeftOut;

    mutable std::mutex m_lock;
    QString m_label;
    QString m_count;
    std::atomic<int> m_barMax{1};
    std::atomic<int> m_barPos{0};
    std::atomic<int> m_written{0};
    std::atomic<bool> m_cancelRequest{false};
    std::atomic<bool> m_running{false};
    std::thread m_thread;
};
