#pragma once
// One Z39.50 server reached through YAZ's ZOOM client: its own option set (the national library server or
// the ORPEG server called "Patron"), connect, one search by a PQF query and the records of the result as
// MARC line text with each subfield after the record's own delimiter (read from YAZ's MARCXML:
// MarcXmlLines; a record that is no MARC record in YAZ's rendered line form). Records are read as the
// result set is decided (RecordReading: leader/09 while it holds, else the page that reads the set's
// records), UTF-8 when the server took the negotiated UTF-8, normalised to NFC; a reading not plainly leader/09's is said in the line "ENC  |"
// after the leader line (ImportCodePage::ReadingLine), and a record no reading makes text is its leader
// line and "ENC  |none" only. A MARC record whose directory does not agree with its fields, or
// whose UTF-8 is not, is read from a sound record made of what it holds (Iso2709Record::Salvage) and said
// to be damaged. Not thread-safe: one thread uses one client (Interrupt excepted).

#include "import/RecordReading.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QString>

#include <atomic>
#include <mutex>
#include <optional>

struct ZOOM_options_p;
struct ZOOM_connection_p;
struct ZOOM_resultset_p;
struct ZOOM_record_p;

class CZ3950Client {
public:
    enum Server { NationalLibrary = 0, Patron = 1 };

    explicit CZ3950Client(Server server);
    ~CZ3950Client();
    CZ3950Client(const CZ3950Client&) = delete;
    CZ3950Client& operator=(const CZ3950Client&) = delete;

    // The option values of the server's option set, in the order they are set.
    static QList<QPair<QByteArray, QByteArray>> Options(Server server);
    // Connects to "address:port/database"; returns the ZOOM error code (0: connected).
    int Connect(const QString& host);
    // Searches; returns the hit count (0 after an error, whose code LastError keeps).
    int Search(const QString& pqf);
    // The record at a position from 0 decoded, or nothing when none came (the link is broken, or the
    // server answered with a diagnostic: LastErrorIsDiagnostic). A record the server replaced by its
    // diagnostic is empty, with that diagnostic as the last error.
    std::optional<QString> Record(int position);
    // Whether the last record came damaged (its structure, or UTF-8 that is not): what it still held was
    // read, bytes that are no UTF-8 characters as "?".
    bool LastRecordDamaged() const { return m_lastDamaged; }
    // Destroys the result set, the connection and the option set.
    void Close();
    // From another thread: ends the link at once, so that a call waiting for the server returns now
    // (with a broken link) instead of at the end of its time limit. Every later call fails at once: a
    // connect that has not yet begun to wait is not made.
    void Interrupt();
    bool IsConnected() const { return m_connected; }
    int LastError() const { return m_lastError; }
    QString LastMessage() const { return m_lastMessage; }
    // True when the last error is the server's diagnostic (the link itself is sound).
    bool LastErrorIsDiagnostic() const { return m_lastError != 0 && m_lastDiagnostic; }
    // The status text of the last error: a server's diagnostic with its number and text, else ErrorText.
    QString LastErrorText() const;

    // The page the user chose for the result sets of the searches after this call (ImportCodePage's pages
    // and MARC-8; 0: recognised from their records): RecordReading::Source::Choose. A server that took the
    // negotiated character set sends UTF-8 whatever is chosen.
    void ChoosePage(int page) { m_chosenPage = page; }

    // Seconds a ZOOM call waits for the server (Interrupt cuts a wait short).
    int timeoutSeconds = 30;

    // The status text of a connection error: 10004 to 10007 their own, any other "Błąd komunikacji";
    // preceded by "Patron - " for the ORPEG server.
    static QString ErrorText(int code, Server server);
    // A connection that failed: ErrorText, the server's address as given (host[:port][/database]) and
    // the reason where one is known.
    static QString ConnectErrorText(int code, Server server, const QString& host, const QString& reason);
    // Why a server cannot be reached: the network's reason for a connection to its host and port (210
    // when none is given), tried within timeoutMs; empty when the connection is made (the link itself
    // works and the failure came later).
    static QString UnreachableReason(const QString& host, int timeoutMs);
    // The status text of a server's diagnostic: "Błąd serwera nr " with its number and text.
    static QString DiagnosticText(int code, const QString& message, Server server);
    // Rendered bytes (UTF-8) as text, NFC. Characters outside the program's repertoire stay: the import
    // engine writes them as "?" when it saves the record, and names the record.
    static QString DecodeRendered(const QByteArray& utf8);
    // The note that ends a search which fetched damaged records: the records named by their numbers.
    static QString DamagedRecordsNote(const QStringList& records);
    // The user's text as one quoted PQF term: a double quote and a backslash are escaped.
    static QString QuotePqf(const QString& text);

private:
    int ReadError();
    // The error of a call after Interrupt: the link is lost.
    int Interrupted();
    // The record's bytes as the server sent them (empty when they came in another form than octets).
    static QByteArray WireBytes(ZOOM_record_p* record);
    // Whether the raw bytes of a record are ISO 2709 (a leader that begins with the record's length).
    static bool IsIso2709(const QByteArray& bytes);
    // A sound ISO 2709 record in line form, read in its page (ImportCodePage: MARC-8, UTF-8 or a one-byte
    // page); empty when YAZ cannot read it.
    static QString SalvagedLines(const QByteArray& record, int page);

    // The reading of a record, decided with the others of its result set: those fetched so far and the
    // rest of the piece the server sent with it (RecordReading::Source).
    ImportCodePage::ReadingChoice Reading(int position, const QByteArray& bytes);

    Server m_server;
    RecordReading::Source m_source;
    int m_chosenPage = 0;
    QHash<int, int> m_sourcePlaces; // a record's position in the result set: its place in m_source
    ZOOM_options_p* m_options = nullptr;
    ZOOM_connection_p* m_connection = nullptr;
    ZOOM_resultset_p* m_resultSet = nullptr;
    bool m_connected = false;
    bool m_utf8Negotiated = false;
    int m_lastError = 0;
    bool m_lastDiagnostic = false;
    bool m_lastDamaged = false;
    QString m_lastMessage;
    std::mutex m_connectionMutex; // the connection's creation and end against Interrupt
    std::atomic<bool> m_interrupted{false};
};
