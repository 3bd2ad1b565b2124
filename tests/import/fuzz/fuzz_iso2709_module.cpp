// libFuzzer target of the ISO 2709 reading module: the records of any bytes as the module's text. The
// text must reach the program whole (no NUL inside it), and every piece between record terminators is
// either a damaged record's line ("ERR  |" and why) or one record's text opened by its leader line. The
// record that the Z39.50 client makes of any damaged bytes is sound, or empty, and a record's reading
// (RecordReading) is one of its pages or none.
#include "app/veyimp/veyimp.cpp"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::string text = ReadRecords(bytes);
    if (text.find('\0') != std::string::npos)
        std::abort();
    if (!text.empty() && text.back() != char(ISO2709_RS))
        std::abort();
    std::size_t pieces = 0;
    std::size_t start = 0;
    for (std::size_t end = text.find(char(ISO2709_RS)); end != std::string::npos; end = text.find(char(ISO2709_RS), start)) {
        const std::string piece = text.substr(start, end - start);
        start = end + 1;
        ++pieces;
        if (piece == "ERR  |length\n" || piece == "ERR  |structure\n")
            continue;
        // "LDR  |", the 24 bytes of the leader and the end of that line.
        if (piece.compare(0, 6, "LDR  |") != 0 || piece.size() < 31 || piece.find('\n') != 30)
            std::abort();
    }
    // Every piece stands for a record of the input, which ends with a terminator or the end of the input.
    if (pieces > std::size_t(bytes.count(char(ISO2709_RS))) + 1)
        std::abort();
    if (bytes.size() >= 24) {
        const int page = RecordReading::Choose(bytes.constData(), int(bytes.size())).page;
        if (page != ImportCodePage::Undecided && page != ImportCodePage::Utf8 && page != ImportCodePage::Marc8
            && page != ImportCodePage::Cp1250 && page != ImportCodePage::Iso88592 && page != ImportCodePage::Cp852
            && page != ImportCodePage::Mazovia)
            std::abort();
    }
    // What the Z39.50 client makes of a damaged record is a sound record, or nothing.
    for (const bool utf8 : {false, true}) {
        const QByteArray salvaged = Iso2709Record::Salvage(bytes, utf8);
        if (!salvaged.isEmpty() && !Iso2709Record::Sound(salvaged, utf8))
            std::abort();
    }
    return 0;
}
