/*
 * Turns a libcurl result code into a Polish sentence for the user. Sentence picks the text by the
 * code alone, except for an unresolved host name, where it also asks the probe held by
 * NetworkPresent whether the machine has a network. WithDetail builds on Sentence and adds the
 * technical text of the caller. Line breaks within the messages are "\r\n".
 */
#include "NetErrors.h"

#include <curl/curl.h>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace NetErrors {

namespace {

// Looks for an interface that is up, is not the loopback and has an IPv4 or IPv6 address. This
// shows only that the machine is attached to some network, not that the internet can be reached.
bool AnyLinkUp()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return true; // unknown: say nothing against the network
    bool found = false;
    // An entry of the list may have no address, so ifa_addr is tested before its family is read.
    // The loop ends at the first match, and the list is freed on both outcomes.
    for (ifaddrs* a = list; a && !found; a = a->ifa_next)
        found = a->ifa_addr && (a->ifa_flags & IFF_UP) && !(a->ifa_flags & IFF_LOOPBACK) &&
                (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6);
    freeifaddrs(list);
    return found;
}

} // namespace

// Hands out a reference to the one shared probe, so assigning to the result replaces the check for
// every later call of Sentence. It starts as AnyLinkUp.
std::function<bool()>& NetworkPresent()
{
    static std::function<bool()> probe = AnyLinkUp;
    return probe;
}

// Codes with the same remedy for the user share a sentence. An empty result means success, and
// WithDetail relies on that.
QString Sentence(int curlCode)
{
    switch (CURLcode(curlCode)) {
    case CURLE_OK: return QString();
    // The name of the server is not known: no network, or a mistyped name.
    case CURLE_COULDNT_RESOLVE_HOST:
        // The first test asks whether a probe is set, the second calls it; calling an empty
        // std::function would throw. Without a probe the answer is the same as without a network.
        if (NetworkPresent() && NetworkPresent()())
            return QStringLiteral("Nie można określić nazwy serwera lub adresu\r\n(prawdopodobnie nazwa serwera jest "
                                  "błędna: sprawdź ją w ustawieniach konta serwera)");
        return QStringLiteral("Nie można określić nazwy serwera lub adresu\r\n(prawdopodobnie brak połączenia z internetem)");
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("Nie można odnaleźć serwera pośredniczącego (proxy): sprawdź połączenie z internetem i "
                              "ustawienia sieci.");
    // The machine answered but nothing listens on the port: a wrong server or port.
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Serwer odmówił połączenia: sprawdź adres i port serwera (serwer może też być wyłączony).");
    // Nothing answered in time: usually no network or a blocked link.
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("Limit czasu operacji został przekroczony\r\n(prawdopodobnie brak połączenia z internetem\r\n"
                              "lub problemy na łączach)");
    // The server refused the login or the folder.
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("Zabroniono żądania logowania\r\n(serwer opisów może być niedostępny)");
    case CURLE_REMOTE_ACCESS_DENIED:
        return QStringLiteral("Serwer odmówił dostępu do katalogu lub pliku: sprawdź uprawnienia konta serwera.");
    case CURLE_AUTH_ERROR:
        return QStringLiteral("Nie udało się uwierzytelnić na serwerze: sprawdź nazwę użytkownika i hasło.");
    // Encryption.
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
        // These codes concern setting up or closing the encryption itself; doubts about the
        // server's certificate have their own sentence below, since there the connection was
        // refused on purpose.
        return QStringLiteral("Nie udało się nawiązać szyfrowanego połączenia (TLS) z serwerem.");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        // CURLE_SSL_CACERT has no label here: in newer libcurl it is another name for
        // CURLE_PEER_FAILED_VERIFICATION, and two labels of one value do not compile.
        return QStringLiteral("Certyfikat serwera nie został potwierdzony: połączenie szyfrowane (TLS) nie jest bezpieczne "
                              "i zostało przerwane.");
    // The link broke during the transfer.
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("Połączenie z serwerem zostało przerwane: problemy na łączach lub serwer zakończył połączenie.");
    // The data connection of FTP: the mode does not fit the network.
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST:
        return QStringLiteral("Nie udało się otworzyć połączenia danych z serwerem FTP: spróbuj zmienić tryb połączenia "
                              "(pasywny lub aktywny) w ustawieniach konta serwera.");
    case CURLE_WEIRD_SERVER_REPLY:
        return QStringLiteral("Serwer odpowiedział w nieoczekiwany sposób: sprawdź adres i port serwera.");
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("Adres serwera jest błędny: sprawdź adres i port serwera.");
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE:
        return QStringLiteral("Na serwerze nie ma szukanego pliku lub katalogu.");
    case CURLE_HTTP_RETURNED_ERROR:
        // libcurl gives this code only when the transfer was told to fail on HTTP errors;
        // otherwise an error page counts as a successful transfer.
        return QStringLiteral("Serwer zwrócił błąd zamiast strony.");
    case CURLE_WRITE_ERROR:
        return QStringLiteral("Nie można zapisać pobranych danych na dysku.");
    case CURLE_FILESIZE_EXCEEDED:
        return QStringLiteral("Plik na serwerze jest większy, niż program przyjmuje.");
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("Przesyłanie zostało przerwane.");
    case CURLE_OUT_OF_MEMORY:
        return QStringLiteral("Za mało pamięci do przesłania danych.");
    default:
        // The number is kept so that an unlisted code can still be looked up:
        // CURLE_TOO_MANY_REDIRECTS, for one, ends in "(kod 47)".
        return QStringLiteral("Błąd połączenia z serwerem (kod %1).").arg(curlCode);
    }
}

// An error with a detail gives the sentence, a line break and the detail; a blank detail adds
// nothing, not even its heading.
QString WithDetail(int curlCode, const QString& detail)
{
    const QString sentence = Sentence(curlCode);
    const QString d = detail.trimmed();
    // For CURLE_OK the sentence is empty, so the trimmed detail comes back alone, and with no
    // detail either the result is empty.
    if (d.isEmpty() || curlCode == CURLE_OK)
        return sentence.isEmpty() ? d : sentence;
    return sentence + QStringLiteral("\r\nSzczegóły: ") + d;
}

} // namespace NetErrors
