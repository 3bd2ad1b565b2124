// libFuzzer target of the reader of the student-office and staff export files: any bytes as a file that
// is loaded, read record by record in both kinds, and checked against the pupils' schema. The first byte
// picks the kind.
#include "repository/CSouXmlReader.h"

#include "db/VeyMessageBox.h"

#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

int VeyMessageBox(const QString&, unsigned, const QString&)
{
    return Vey::IDOK;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const QString path = QStringLiteral("input-%1.xml").arg(QString::number(getpid()));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
    file.close();
    CSouXmlReader reader;
    const int kind = data[0] & 1;
    reader.SetKind(kind);
    if (reader.Load(path) && reader.SelectNodes(kind == CSouXmlReader::Pupils ? QStringLiteral("DANE/UCZEN")
                                                                               : QStringLiteral("data/eksport/placowka/umowa"))) {
        int records = 0;
        for (reader.MoveFirst(); !reader.IsEnd(); reader.ReadNext())
            if (++records > int(size))
                std::abort(); // more records than bytes: the reading does not end
    }
    if (data[0] & 2)
        (void)reader.Validate(path, QStringLiteral(VEY_SCHEMA));
    return 0;
}
