// The ISO 2709 reading module of the description bank import. The program loads it by path and calls
// "Import", which lets the user choose a file, reads its records through YAZ and returns them as one
// text: for each record its leader line "LDR  |" + leader (so the type of record stands at position 12)
// and its fields in line form ("245 10 $a ... $c ..."), the record ended by the record terminator 0x1D.
// The text is UTF-8 (MARC-8 records are converted; leader/09 says which). "ImportFile" does the same for a
// path given by the caller. A damaged record gives an empty piece. The returned text stays valid until
// the next call.

#include <QApplication>
#include <QFile>
#include <QFileDialog>

#include <yaz/marcdisp.h>
#include <yaz/wrbuf.h>
#include <yaz/yaz-iconv.h>

#include <string>

#define VEYIMP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string& Result()
{
    static thread_local std::string text;
    return text;
}

// A record's length from its first five bytes; 0 when they are not digits or the length cannot hold a
// leader and its terminator.
int RecordLength(const char* p, qsizetype available)
{
    if (available < 25)
        return 0;
    int length = 0;
    for (int i = 0; i < 5; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return 0;
        length = length * 10 + (p[i] - '0');
    }
    return length >= 25 && length <= available ? length : 0;
}

// The record in line form, UTF-8; empty when YAZ refuses it.
std::string RenderRecord(const char* p, int length)
{
    yaz_marc_t mt = yaz_marc_create();
    yaz_marc_xml(mt, YAZ_MARC_LINE);
    yaz_iconv_t cd = nullptr;
    if (p[9] != 'a') { // leader/09 blank: MARC-8
        cd = yaz_iconv_open("utf-8", "marc8");
        if (cd)
            yaz_marc_iconv(mt, cd);
    }
    WRBUF out = wrbuf_alloc();
    std::string text;
    if (yaz_marc_decode_wrbuf(mt, p, length, out) > 0) {
        std::string lines(wrbuf_buf(out), wrbuf_len(out));
        // The first line is the leader; the leader line of the text is written from the record itself.
        const size_t firstEnd = lines.find('\n');
        text = "LDR  |" + std::string(p, 24) + "\n" + (firstEnd == std::string::npos ? std::string() : lines.substr(firstEnd + 1));
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
            text.pop_back();
        text += '\n';
    }
    wrbuf_destroy(out);
    yaz_marc_destroy(mt);
    if (cd)
        yaz_iconv_close(cd);
    return text;
}

const char* ReadFile(const QString& path)
{
    std::string& result = Result();
    result.clear();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return result.c_str();
    const QByteArray bytes = file.readAll();
    const char* data = bytes.constData();
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        // Line ends and blanks between records are not part of them.
        while (pos < bytes.size() && (data[pos] == '\n' || data[pos] == '\r' || data[pos] == ' '))
            ++pos;
        if (pos >= bytes.size())
            break;
        const int length = RecordLength(data + pos, bytes.size() - pos);
        std::string record = length > 0 && data[pos + length - 1] == ISO2709_RS ? RenderRecord(data + pos, length) : std::string();
        if (record.empty()) {
            // A damaged record stays in the text as an empty one, so that the import can count it; reading
            // goes on after the next record terminator.
            result += char(ISO2709_RS);
            const qsizetype next = bytes.indexOf(char(ISO2709_RS), pos);
            if (next < 0)
                break;
            pos = next + 1;
            continue;
        }
        result += record;
        result += char(ISO2709_RS);
        pos += length;
    }
    return result.c_str();
}

} // namespace

VEYIMP_EXPORT const char* ImportFile(const char* path)
{
    return ReadFile(path ? QString::fromUtf8(path) : QString());
}

VEYIMP_EXPORT const char* Import()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        Result().clear();
        return Result().c_str();
    }
    const QString path = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Import danych w formacie ISO 2709"), QString(),
                                                      QStringLiteral("Pliki ISO 2709 (*.iso *.mrc *.marc *.dat);;Wszystkie pliki (*)"));
    return ReadFile(path);
}
