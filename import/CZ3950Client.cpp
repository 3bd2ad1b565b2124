#include "CZ3950Client.h"

#include "ImportCodePage.h"
#include "Iso2709Record.h"
#include "MarcXmlLines.h"
#include "RecordReading.h"

#include <yaz/marcdisp.h>
#include <yaz/proto.h>
#include <yaz/wrbuf.h>
#include <yaz/yaz-iconv.h>
#include <yaz/zoom.h>

#include <QList>
#include <QTcpSocket>
#include <QPair>

#include <sys/socket.h>

CZ3950Client::CZ3950Client(Server server) : m_server(server) {}

CZ3950Client::~CZ3950Client()
{
    Close();
}

QList<QPair<QByteArray, QByteArray>> CZ3950Client::Options(Server server)
{
    if (server == Patron)
        return {{"count", "20"},
                {"implementationName", "vavuzav"},
                {"elementSetName", "B"},
                {"lang", "pl"},
                {"charset", "ISO-10646"},
                {"preferredRecordSyntax", "USMARC"}};
    // YAZ reads the bare name "marc" as the MARC attribute set, not a record syntax: MARC 21 is "USmarc".
    return {{"count", "20"},
            {"implementationName", "vavuzav"},
            {"preferredRecordSyntax", "USmarc"},
            {"elementSetName", "B"},
            {"lang", "pl"}};
}

void CZ3950Client::Close()
{
    if (m_resultSet)
        ZOOM_resultset_destroy(m_resultSet);
    if (m_connection) {
        std::lock_guard<std::mutex> lock(m_connectionMutex);
        ZOOM_connection_destroy(m_connection);
        m_connection = nullptr;
    }
    if (m_options)
        ZOOM_options_destroy(m_options);
    m_resultSet = nullptr;
    m_connection = nullptr;
    m_options = nullptr;
    m_connected = false;
    m_utf8Negotiated = false;
}

void CZ3950Client::Interrupt()
{
    std::lock_guard<std::mutex> lock(m_connectionMutex);
    m_interrupted = true;
    if (!m_connection)
        return;
    // The socket is shut down, not closed: it stays the connection's until the connection ends.
    if (const int socket = ZOOM_connection_get_socket(m_connection); socket >= 0)
        ::shutdown(socket, SHUT_RDWR);
}

int CZ3950Client::Interrupted()
{
    m_lastError = ZOOM_ERROR_CONNECTION_LOST;
    m_lastDiagnostic = false;
    m_lastMessage.clear();
    return m_lastError;
}

int CZ3950Client::ReadError()
{
    const char* message = nullptr;
    const char* info = nullptr;
    const char* set = nullptr;
    m_lastError = m_connection ? ZOOM_connection_error_x(m_connection, &message, &info, &set) : 0;
    // The client's own errors (the link, the query it could not send) come in the set "ZOOM"; any other
    // set is the server's diagnostic.
    m_lastDiagnostic = m_lastError != 0 && set && qstrcmp(set, "ZOOM") != 0;
    m_lastMessage = QString::fromUtf8(message ? message : "");
    if (info && *info)
        m_lastMessage += QStringLiteral(" (") + QString::fromUtf8(info) + QLatin1Char(')');
    return m_lastError;
}

int CZ3950Client::Connect(const QString& host)
{
    Close();
    m_options = ZOOM_options_create();
    for (const auto& [name, value] : Options(m_server))
        ZOOM_options_set(m_options, name.constData(), value.constData());
    ZOOM_options_set(m_options, "timeout", QByteArray::number(timeoutSeconds).constData());
    {
        std::lock_guard<std::mutex> lock(m_connectionMutex);
        // Interrupted before the connection exists: nothing would cut its wait.
        if (m_interrupted)
            return Interrupted();
        m_connection = ZOOM_connection_create(m_options);
    }
    ZOOM_connection_connect(m_connection, host.toUtf8().constData(), 0);
    const int error = ReadError();
    m_connected = error == 0;
    if (m_connected) {
        // Only a character set this client asked for counts (a server may answer with one unasked).
        const char* negotiated = ZOOM_connection_option_get(m_connection, "negotiation-charset");
        m_utf8Negotiated = m_server == Patron && negotiated && *negotiated;
    }
    return error;
}

int CZ3950Client::Search(const QString& pqf)
{
    if (m_resultSet) {
        ZOOM_resultset_destroy(m_resultSet);
        m_resultSet = nullptr;
    }
    if (!m_connection)
        return 0;
    // ZOOM would connect again for the search, with a wait that nothing cuts.
    if (m_interrupted) {
        Interrupted();
        return 0;
    }
    ZOOM_query query = ZOOM_query_create();
    // A query that does not parse is sent all the same: the server's error leaves 0 hits.
    ZOOM_query_prefix(query, pqf.toUtf8().constData());
    m_resultSet = ZOOM_connection_search(m_connection, query);
    m_source = RecordReading::Source();
    if (m_chosenPage > 0)
        m_source.Choose(m_chosenPage);
    m_sourcePlaces.clear();
    ZOOM_query_destroy(query);
    if (ReadError() != 0)
        return 0;
    return int(ZOOM_resultset_size(m_resultSet));
}

std::optional<QString> CZ3950Client::Record(int position)
{
    m_lastDamaged = false;
    if (!m_resultSet)
        return std::nullopt;
    if (m_interrupted) {
        Interrupted();
        return std::nullopt;
    }
    ZOOM_record record = ZOOM_resultset_record(m_resultSet, size_t(position));
    if (!record) {
        ReadError();
        return std::nullopt;
    }
    const char* message = nullptr;
    const char* info = nullptr;
    const char* set = nullptr;
    if (const int code = ZOOM_record_error(record, &message, &info, &set); code != 0) {
        m_lastError = code;
        m_lastDiagnostic = true;
        m_lastMessage = QString::fromUtf8(message ? message : "");
        if (info && *info)
            m_lastMessage += QStringLiteral(" (") + QString::fromUtf8(info) + QLatin1Char(')');
        return QString();
    }
    m_lastError = 0;
    int length = 0;
    // A MARC record whose structure does not hold, or UTF-8 that is not, loses fields or whole subfields
    // in YAZ's reading: what it still holds is read from a sound record made of it, and it is named.
    const QByteArray bytes = WireBytes(record);
    // A record of a MARC syntax is checked whatever its leader holds: its length may be what is damaged.
    // One whose fields cannot be read apart comes empty (named, and kept out of a save).
    int syntaxLength = 0;
    const char* syntax = ZOOM_record_get(record, "syntax", &syntaxLength);
    const bool marc = IsIso2709(bytes)
                      || (bytes.size() >= 25 && syntax && QByteArray(syntax, syntaxLength).toLower().contains("marc"));
    // The reading of the record's bytes, decided with the result set's other records (RecordReading); a
    // server that took the negotiated character set sends UTF-8.
    ImportCodePage::ReadingChoice reading;
    reading.page = ImportCodePage::Utf8;
    if (!m_utf8Negotiated && marc)
        reading = Reading(position, bytes);
    const bool utf8 = reading.page == ImportCodePage::Utf8;
    if (reading.page == ImportCodePage::Undecided)
        return QStringLiteral("LDR  |") + QString::fromLatin1(bytes.left(24)) + QLatin1Char('\n') + ImportCodePage::ReadingLine(reading);
    const bool oneByte = reading.page != ImportCodePage::Utf8 && reading.page != ImportCodePage::Marc8;
    // The record's text with its reading said after its leader line when it is not plainly leader/09's.
    const auto withReading = [&](const QString& lines) {
        if (m_utf8Negotiated || !marc || (reading.page == RecordReading::Declared(bytes.constData(), int(bytes.size()))
                                          && reading.others.isEmpty()))
            return lines;
        const qsizetype firstEnd = lines.indexOf(QLatin1Char('\n'));
        if (firstEnd < 0)
            return lines;
        // The leader line is the record's own: YAZ's MARCXML sets leader/09 to the UTF-8 it writes, while the
        // reading is named against what the record declares.
        const QString leader = lines.startsWith(QStringLiteral("LDR  |")) && bytes.size() >= 24
                                   ? QStringLiteral("LDR  |") + QString::fromLatin1(bytes.left(24))
                                   : lines.left(firstEnd);
        return leader + QLatin1Char('\n') + ImportCodePage::ReadingLine(reading) + lines.mid(firstEnd);
    };
    if (marc && !Iso2709Record::Sound(bytes, utf8)) {
        m_lastDamaged = true;
        const QString lines = SalvagedLines(Iso2709Record::Salvage(bytes, utf8), reading.page);
        return lines.isEmpty() ? QString() : withReading(DecodeRendered(lines.toUtf8()));
    }
    // By the leader: MARC-8 unless leader/09 says UTF-8. A server that took the negotiated character
    // set sends UTF-8 but leaves leader/09 blank. The record comes as MARCXML, whose subfields are the
    // record's own: any character of a value stays in it. A record that is no MARC record comes in YAZ's
    // line form.
    const bool marc8 = reading.page == ImportCodePage::Marc8;
    // MARC-8's East Asian characters that YAZ has no character for keep their place (RecordReading::
    // Marc8WithPlaces): such a record is read from its bytes so placed. So is MARC-8 under a leader/09 that
    // says UTF-8, which the server's conversion would leave as it stands.
    if (marc8 && marc) {
        const QByteArray placed = RecordReading::Marc8WithPlaces(bytes);
        if (placed != bytes || RecordReading::Declared(bytes.constData(), int(bytes.size())) == ImportCodePage::Utf8) {
            const QString lines = SalvagedLines(placed, reading.page);
            if (!lines.isEmpty())
                return withReading(DecodeRendered(lines.toUtf8()));
        }
    }
    const char* xml = ZOOM_record_get(record, marc8 ? "xml; charset=marc8,utf-8" : "xml", &length);
    if (xml) {
        const QByteArray raw(xml, length);
        // A one-byte page is read as it stands and its MARCXML (markup in ASCII) decoded as a whole.
        const QString lines = MarcXmlLines::Lines(oneByte ? ImportCodePage::Reading(raw, reading.page).toUtf8() : raw);
        if (!lines.isEmpty())
            return withReading(DecodeRendered(lines.toUtf8()));
    }
    const char* form = marc8 ? "render; charset=marc8,utf-8" : "render";
    const char* text = ZOOM_record_get(record, form, &length);
    if (!text)
        return QString();
    const QByteArray rendered(text, length);
    return DecodeRendered(oneByte ? ImportCodePage::Reading(rendered, reading.page).toUtf8() : rendered);
}

ImportCodePage::ReadingChoice CZ3950Client::Reading(int position, const QByteArray& bytes)
{
    const auto add = [this](int at, const QByteArray& record) {
        if (!m_sourcePlaces.contains(at))
            m_sourcePlaces.insert(at, m_source.Add(record, RecordReading::Declared(record.constData(), int(record.size()))));
    };
    add(position, bytes);
    // The records the server sent in the same piece are here already: they are weighed as well.
    const int size = int(ZOOM_resultset_size(m_resultSet));
    for (int at = position + 1; at < size && !m_sourcePlaces.contains(at); ++at) {
        ZOOM_record next = ZOOM_resultset_record_immediate(m_resultSet, size_t(at));
        if (!next)
            break;
        const QByteArray nextBytes = WireBytes(next);
        if (!IsIso2709(nextBytes))
            break;
        add(at, nextBytes);
    }
    return m_source.Of(m_sourcePlaces.value(position));
}

QByteArray CZ3950Client::WireBytes(ZOOM_record_p* record)
{
    // ZOOM's "raw" form of a MARC record is written anew from what YAZ read of it, damage and losses
    // hidden: the bytes are those of the record's external as the server sent them.
    int length = 0;
    const auto* external = reinterpret_cast<const Z_External*>(ZOOM_record_get(record, "ext", &length));
    if (!external || external->which != Z_External_octet || !external->u.octet_aligned)
        return QByteArray();
    const Odr_oct* octets = external->u.octet_aligned;
    return QByteArray(octets->buf, octets->len);
}

bool CZ3950Client::IsIso2709(const QByteArray& bytes)
{
    if (bytes.size() < 25)
        return false;
    for (int i = 0; i < 5; ++i)
        if (bytes.at(i) < '0' || bytes.at(i) > '9')
            return false;
    return true;
}

QString CZ3950Client::SalvagedLines(const QByteArray& record, int page)
{
    if (record.isEmpty())
        return QString();
    yaz_marc_t mt = yaz_marc_create();
    yaz_marc_xml(mt, YAZ_MARC_MARCXML);
    yaz_iconv_t cd = page == ImportCodePage::Marc8 ? yaz_iconv_open("utf-8", "marc8") : nullptr;
    if (cd)
        yaz_marc_iconv(mt, cd);
    WRBUF out = wrbuf_alloc();
    QString lines;
    if (yaz_marc_decode_wrbuf(mt, record.constData(), int(record.size()), out) > 0) {
        QByteArray xml(wrbuf_buf(out), qsizetype(wrbuf_len(out)));
        if (page != ImportCodePage::Marc8 && page != ImportCodePage::Utf8)
            xml = ImportCodePage::Reading(xml, page).toUtf8();
        lines = MarcXmlLines::Lines(xml);
    }
    wrbuf_destroy(out);
    yaz_marc_destroy(mt);
    if (cd)
        yaz_iconv_close(cd);
    return lines;
}

QString CZ3950Client::DamagedRecordsNote(const QStringList& records)
{
    return QStringLiteral("Niektóre pobrane rekordy są uszkodzone: odczytano z nich to, co dało się odczytać (bajty, które "
                          "nie są znakami UTF-8, jako \"?\"). Sprawdź te opisy (rekordów: %1).\nRekordy nr: %2.")
        .arg(QString::number(records.size()), records.join(QStringLiteral(", ")));
}

QString CZ3950Client::ErrorText(int code, Server server)
{
    QString text;
    switch (code) {
    case 10004: text = QStringLiteral("Utracono połączenie"); break;
    case 10005: text = QStringLiteral("Błąd inicjalizacji"); break;
    case 10006: text = QStringLiteral("Błąd wewnętrzny"); break;
    case 10007: text = QStringLiteral("Upłynął czas oczekiwania na połączenie"); break;
    default: text = QStringLiteral("Błąd komunikacji"); break;
    }
    return server == Patron ? QStringLiteral("Patron - ") + text : text;
}

QString CZ3950Client::ConnectErrorText(int code, Server server, const QString& host, const QString& reason)
{
    QString text = ErrorText(code, server) + QStringLiteral(" z serwerem ") + host;
    if (!reason.isEmpty())
        text += QStringLiteral(": ") + reason;
    return text;
}

QString CZ3950Client::UnreachableReason(const QString& host, int timeoutMs)
{
    QString address = host.section(QLatin1Char('/'), 0, 0).trimmed();
    if (address.startsWith(QStringLiteral("tcp:"), Qt::CaseInsensitive))
        address = address.mid(4);
    int port = 210;
    if (const qsizetype colon = address.lastIndexOf(QLatin1Char(':')); colon > 0 && !address.contains(QLatin1Char(']'), Qt::CaseSensitive)) {
        bool ok = false;
        const int given = address.mid(colon + 1).toInt(&ok);
        if (!ok || given <= 0 || given > 65535)
            return QStringLiteral("błędny numer portu");
        port = given;
        address = address.left(colon);
    }
    if (address.isEmpty())
        return QStringLiteral("brak nazwy serwera");
    QTcpSocket socket;
    socket.connectToHost(address, quint16(port));
    if (socket.waitForConnected(timeoutMs)) {
        socket.abort();
        return QString();
    }
    const QString reason = socket.errorString();
    socket.abort();
    return reason;
}

QString CZ3950Client::DiagnosticText(int code, const QString& message, Server server)
{
    const QString text = QStringLiteral("Błąd serwera nr %1: %2").arg(QString::number(code), message);
    return server == Patron ? QStringLiteral("Patron - ") + text : text;
}

QString CZ3950Client::LastErrorText() const
{
    return LastErrorIsDiagnostic() ? DiagnosticText(m_lastError, m_lastMessage, m_server) : ErrorText(m_lastError, m_server);
}

QString CZ3950Client::DecodeRendered(const QByteArray& utf8)
{
    return QString::fromUtf8(utf8).normalized(QString::NormalizationForm_C);
}

QString CZ3950Client::QuotePqf(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            out += QLatin1Char(' ');
        else
            out += c;
    }
    return out + QLatin1Char('"');
}
