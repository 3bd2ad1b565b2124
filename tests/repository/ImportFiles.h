/*
 * Builds the bytes of a pupils' or a teachers' XML export and stores them in a folder, so that an
 * import test states only the fields it cares about. The element builders return fragments, which
 * are joined with + and wrapped by the matching document builder, and the path of the written
 * result is what the import opens. Values are pasted in without XML escaping, so callers pass text
 * that already fits a double-quoted attribute.
 */
#pragma once
// Export files of the student-office and staff programs, written by the tests into a folder of their own.

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace ImportFiles {

inline QString SchemaSource()
{
    return QStringLiteral(VEY_SOURCE_DIR "/repository/Standard opisu ucznia 1_00.xsd");
}

inline QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    // An empty path tells the caller that no file was opened.
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(content);
    return path;
}

// One UCZEN element.
inline QByteArray Pupil(const QByteArray& nazwisko, const QByteArray& imie, const QByteArray& poziom,
                        const QByteArray& symbol, const QByteArray& skrot, const QByteArray& pesel = QByteArray(),
                        const QByteArray& address = QByteArray())
{
    // An empty pesel leaves out the whole attribute. The address is raw attribute text, such as
    // ulica="Długa" nr_domu="5".
    return "  <UCZEN nazwisko=\"" + nazwisko + "\" imie=\"" + imie + "\"" +
           (pesel.isEmpty() ? QByteArray() : " pesel=\"" + pesel + "\"") + ">\n" +
           (address.isEmpty() ? QByteArray() : "    <ADRES_U " + address + "/>\n") + "    <SZKOLA skrot=\"" + skrot +
           "\"><MIEJSCE poziom=\"" + poziom + "\" symbol=\"" + symbol + "\"/></SZKOLA>\n  </UCZEN>\n";
}

inline QByteArray Pupils(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DANE wersja=\"1.0\">\n" + body + "</DANE>\n";
}

inline QByteArray Teacher(const QByteArray& nazwisko, const QByteArray& imie, const QByteArray& pesel = QByteArray())
{
    // Unlike a pupil's, the pesel attribute is written even when empty.
    return "<umowa nazwisko=\"" + nazwisko + "\" imie=\"" + imie + "\" pesel=\"" + pesel +
           "\" miejscowosc=\"Kraków\" ulica=\"Polna\" poczta=\"Kraków\" nr_domu=\"7\" nr_mieszkania=\"2\" kod=\"30-001\"/>\n";
}

inline QByteArray Teachers(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<data><eksport><placowka nazwa=\"SP 1\">\n" + body +
           "</placowka></eksport></data>\n";
}

} // namespace ImportFiles
