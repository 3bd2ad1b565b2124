#pragma once
// A school library's catalogue in the five languages its records are in (Polish, German, Czech, English,
// Russian): authors and titles as a librarian finds them in ordinary files, each with the language its 008
// names, each at most 37 characters (the bank keeps 50 of a title: the entry, its file and its number). Shared
// by the tests of the import's readings and by bench_readings. Each page writes the entries
// whose letters it has (CatalogueBytes: converters that are not the program's, read back alike), so that a
// file of one page is what a program writing that page exports.

#include "import/ImportCodePage.h"
#include "tests/import/CodePageCases.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

namespace SchoolCatalogue {

struct Entry {
    const char* language; // MARC's code, as 008/35-37 holds it
    QString text;
};

inline const QStringList& Polish()
{
    static const QStringList titles = {
        QStringLiteral("Dąbrowska, Maria, Noce i dnie"),       QStringLiteral("Lem, Stanisław, Bajki robotów"),
        QStringLiteral("Zając i jeż"),                         QStringLiteral("Zwierzęta leśne"),
        QStringLiteral("Koziołek Matołek"),                    QStringLiteral("Sienkiewicz, Henryk, Krzyżacy"),
        QStringLiteral("Reymont, Władysław, Chłopi"),          QStringLiteral("Kraszewski, Stara baśń"),
        QStringLiteral("Żeromski, Stefan, Przedwiośnie"),      QStringLiteral("Ćwiczenia z polskiego, klasa 5"),
        QStringLiteral("Historia Polski, podręcznik"),         QStringLiteral("Geografia świata, zeszyt ćwiczeń"),
        QStringLiteral("Łódź i okolice, przewodnik"),          QStringLiteral("Źródła rzek i jezior"),
        QStringLiteral("Żółw i mrówka, bajki"),                QStringLiteral("Szymborska, Widok z ziarnkiem"),
        QStringLiteral("Miłosz, Czesław, Dolina Issy"),        QStringLiteral("Kapuściński, Ryszard, Cesarz"),
        QStringLiteral("Szatan z siódmej klasy"),              QStringLiteral("Ślady dinozaurów"),
        QStringLiteral("Świat wokół nas"),                     QStringLiteral("Ósmy cud świata"),
        QStringLiteral("Podróże Guliwera"),                    QStringLiteral("Półwysep Helski"),
        QStringLiteral("Późne wnuki"),                         QStringLiteral("Tuwim, Julian, Lokomotywa"),
        QStringLiteral("Akademia pana Kleksa"),                QStringLiteral("Konopnicka, O krasnoludkach"),
        QStringLiteral("Orzeszkowa, Eliza, Nad Niemnem"),      QStringLiteral("Słownik ortograficzny"),
        QStringLiteral("Mickiewicz, Adam, Pan Tadeusz"),       QStringLiteral("Słowacki, Juliusz, Balladyna"),
        QStringLiteral("Prus, Bolesław, Lalka"),               QStringLiteral("Zwierzęta i rośliny"),
        QStringLiteral("Gdańsk, Gdynia i Sopot"),              QStringLiteral("Atlas ptaków Europy"),
        QStringLiteral("Prawiek i inne czasy"),                QStringLiteral("Mały Książę"),
        QStringLiteral("Ania z Zielonego Wzgórza"),            QStringLiteral("Przygody skarpetek"),
    };
    return titles;
}

inline const QStringList& German()
{
    static const QStringList titles = {
        QStringLiteral("Grass, Günter, Die Blechtrommel"),        QStringLiteral("Süskind, Patrick, Das Parfum"),
        QStringLiteral("Kästner, Emil und die Detektive"), QStringLiteral("Böll, Ansichten eines Clowns"),
        QStringLiteral("Dürrenmatt, Der Besuch der alten Dame"),
        QStringLiteral("Märchen der Brüder Grimm"),               QStringLiteral("Übungen zur deutschen Grammatik"),
        QStringLiteral("Große Entdecker und ihre Reisen"),        QStringLiteral("Hänsel und Gretel"),
        QStringLiteral("Müller, Herta, Atemschaukel"),            QStringLiteral("Fröhliche Weihnachten"),
        QStringLiteral("Schätze der Natur"),                      QStringLiteral("Goethe, Faust"),
        QStringLiteral("Die Straße der Wölfe"),                   QStringLiteral("Wörterbuch der deutschen Sprache"),
    };
    return titles;
}

inline const QStringList& Czech()
{
    static const QStringList titles = {
        QStringLiteral("Čapek, Karel, Válka s mloky"),          QStringLiteral("Hašek, Osudy dobrého vojáka Švejka"),
        QStringLiteral("Němcová, Božena, Babička"),             QStringLiteral("Kundera, Nesnesitelná lehkost bytí"),
        QStringLiteral("Hrabal, Příliš hlučná samota"), QStringLiteral("Erben, Karel Jaromír, Kytice"),
        QStringLiteral("Mácha, Karel Hynek, Máj"),              QStringLiteral("Lada, Příhody kocoura Mikeše"),
        QStringLiteral("Škvorecký, Josef, Zbabělci"),           QStringLiteral("Neruda, Povídky malostranské"),
        QStringLiteral("Jirásek, Staré pověsti české"),  QStringLiteral("Dějiny českých zemí"),
        QStringLiteral("Čeština pro cizince"),                  QStringLiteral("Řeky a jezera Evropy"),
        QStringLiteral("Werich, Jan, Fimfárum"),
    };
    return titles;
}

inline const QStringList& English()
{
    static const QStringList titles = {
        QStringLiteral("Tolkien, J. R. R., The Hobbit"),            QStringLiteral("Carroll, Alice in Wonderland"),
        QStringLiteral("Brontë, Charlotte, Jane Eyre"),             QStringLiteral("Twain, The Adventures of Tom Sawyer"),
        QStringLiteral("London, The Call of the Wild"),       QStringLiteral("Orwell, George, Animal Farm"),
        QStringLiteral("Dickens, A Christmas Carol"),      QStringLiteral("English Grammar in Use"),
        QStringLiteral("The Café on the Corner"),                   QStringLiteral("Poe, Tales of Mystery"),
        QStringLiteral("Naïve Painters of Europe"),                 QStringLiteral("Stevenson, Treasure Island"),
    };
    return titles;
}

inline const QStringList& Russian()
{
    static const QStringList titles = {
        QStringLiteral("Толстой, Война и мир"),               QStringLiteral("Достоевский, Преступление и наказание"),
        QStringLiteral("Пушкин, Евгений Онегин"),       QStringLiteral("Булгаков, Мастер и Маргарита"),
        QStringLiteral("Чехов, Рассказы"),                  QStringLiteral("Гоголь, Мертвые души"),
        QStringLiteral("Лермонтов, Герой нашего времени"), QStringLiteral("Тургенев, Отцы и дети"),
        QStringLiteral("Русский язык для начинающих"),             QStringLiteral("Сказки народов России"),
    };
    return titles;
}

// The languages, each with its entries.
struct Language {
    const char* code; // MARC's code
    const char* name;
    const QStringList& (*titles)();
};
inline const QList<Language>& Languages()
{
    static const QList<Language> languages = {
        {"pol", "Polish", &Polish}, {"ger", "German", &German}, {"cze", "Czech", &Czech}, {"eng", "English", &English}, {"rus", "Russian", &Russian}};
    return languages;
}

// The text's bytes in a page (MARC-8 by yaz-iconv from decomposed text, Mazovia by its table, the others by
// iconv); empty when the page cannot write it or its converter does not read it back alike.
inline QByteArray CatalogueBytes(const QString& text, int page)
{
    const QString composed = text.normalized(QString::NormalizationForm_C);
    QByteArray bytes;
    QString back;
    switch (page) {
    case ImportCodePage::Utf8: return composed.toUtf8();
    case ImportCodePage::Marc8:
        bytes = CodePageCases::Yaz(text.normalized(QString::NormalizationForm_D).toUtf8(), "utf-8", "marc8");
        back = QString::fromUtf8(CodePageCases::Yaz(bytes, "marc8", "utf-8")).normalized(QString::NormalizationForm_C);
        break;
    case ImportCodePage::Mazovia:
        bytes = CodePageCases::MazoviaBytes(composed);
        back = CodePageCases::MazoviaText(bytes);
        break;
    default: {
        const char* name = page == ImportCodePage::Cp1250 ? "CP1250" : page == ImportCodePage::Iso88592 ? "ISO-8859-2" : "CP852";
        bytes = CodePageCases::IconvBytes(composed.toUtf8(), "UTF-8", name);
        back = QString::fromUtf8(CodePageCases::IconvBytes(bytes, name, "UTF-8"));
    }
    }
    return !bytes.isEmpty() && back == composed ? bytes : QByteArray();
}

// The entries of a language that a page writes.
inline QList<Entry> EntriesIn(const Language& language, int page)
{
    QList<Entry> entries;
    for (const QString& t : language.titles())
        if (!CatalogueBytes(t, page).isEmpty())
            entries << Entry{language.code, t};
    return entries;
}

// The 008 of a book in the language (positions 35-37).
inline QByteArray Field008(const char* language)
{
    return QByteArray("991231s2001    pl ").leftJustified(35, ' ') + language + " d";
}

// An ISO 2709 record of the entry in the page: 001 the number, 008 its language, 245 its text and the number
// (the number is ASCII: the record is found by it); leader/09 "a" for UTF-8, blank for the others.
inline QByteArray IsoRecord(const Entry& entry, int page, const QByteArray& number)
{
    return CodePageCases::IsoRecord({{"001", number},
                                     {"008", Field008(entry.language)},
                                     {"245", "00\x1F" "a" + CatalogueBytes(entry.text, page) + " " + number}},
                                    page == ImportCodePage::Utf8 ? 'a' : ' ');
}

// The same record as lines of a MARC text file.
inline QByteArray TextRecord(const Entry& entry, int page, const QByteArray& number)
{
    return "001  $a" + number + "\r\n008  $a" + Field008(entry.language) + "\r\n245  $a" + CatalogueBytes(entry.text, page) + " " + number + "\r\n";
}

// The numbers of the records a message names with their readings ("3 – Windows 1250 „…” (możliwy też
// odczyt: …)"; "3 (x3) – …" of the text import) or refuses as text of no page.
inline QSet<int> NamedIn(const QStringList& texts)
{
    QSet<int> named;
    static const QRegularExpression reading(QStringLiteral("(?:nr: |; )(\\d+)(?: \\([^)]*\\))? – [^;]*możliwy też odczyt"));
    for (const QString& text : texts) {
        for (auto it = reading.globalMatch(text); it.hasNext();)
            named << it.next().captured(1).toInt();
        const qsizetype unreadable = text.indexOf(QStringLiteral("nie są tekstem w żadnej"));
        if (unreadable >= 0) {
            const QString numbers = text.mid(text.indexOf(QStringLiteral("Rekordy nr: "), unreadable) + 12).section(QLatin1Char('.'), 0, 0);
            for (const QString& n : numbers.split(QStringLiteral(", ")))
                named << n.section(QLatin1Char(' '), 0, 0).toInt();
        }
    }
    return named;
}

} // namespace SchoolCatalogue
