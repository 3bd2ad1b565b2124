#include "IniFile.h"

#include "Logger.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QSet>

namespace VeyIni {
namespace {

struct Line {
    enum Kind { Other, Section, Key };
    QByteArray raw; // as the file holds it, with its line end
    Kind kind = Other;
    QString section; // the section the line belongs to (of a section line: its own name)
    QString key;
    QString value;
};

QString MapKey(const QString& section, const QString& key)
{
    // Keys of the file's head and of [General] are the settings' top-level keys.
    if (section.isEmpty() || section == QLatin1String("General"))
        return key;
    return section + QLatin1Char('/') + key;
}

QString ValueOf(const QString& text)
{
    QString v = text.trimmed();
    if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
        v = v.mid(1, v.size() - 2);
    return v;
}

QList<Line> Parse(const QByteArray& data)
{
    QList<Line> lines;
    QString section;
    qsizetype at = 0;
    while (at < data.size()) {
        qsizetype end = data.indexOf('\n', at);
        end = end < 0 ? data.size() : end + 1;
        Line line;
        line.raw = data.mid(at, end - at);
        QByteArray body = line.raw;
        while (body.endsWith('\n') || body.endsWith('\r'))
            body.chop(1);
        if (at == 0 && body.startsWith("\xEF\xBB\xBF"))
            body.remove(0, 3);
        at = end;
        const QString text = QString::fromUtf8(body).trimmed();
        if (text.startsWith(QLatin1Char('[')) && text.contains(QLatin1Char(']'))) {
            section = text.mid(1, text.indexOf(QLatin1Char(']')) - 1).trimmed();
            line.kind = Line::Section;
        } else if (!text.startsWith(QLatin1Char(';')) && !text.startsWith(QLatin1Char('#'))) {
            const qsizetype eq = text.indexOf(QLatin1Char('='));
            if (eq > 0 && !text.left(eq).trimmed().isEmpty()) {
                line.kind = Line::Key;
                line.key = text.left(eq).trimmed();
                line.value = ValueOf(text.mid(eq + 1));
            }
        }
        line.section = section;
        lines << line;
    }
    return lines;
}

// Whether one line can hold the text.
bool Holdable(const QString& text)
{
    return !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')) && !text.contains(QChar(0));
}

// A value as a line holds it; false when no line can hold it.
bool Encode(const QVariant& v, QByteArray& out)
{
    if (!v.canConvert<QString>())
        return false;
    const QString text = v.toString();
    if (!Holdable(text))
        return false;
    // Quoted where the reading would change it (outer blanks, outer quotes), and where other readers of
    // such files take the text apart (lists, comments).
    const bool quote = text != text.trimmed() ||
                       (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'))) ||
                       text.contains(QLatin1Char(',')) || text.contains(QLatin1Char(';')) || text.contains(QLatin1Char('='));
    out = quote ? '"' + text.toUtf8() + '"' : text.toUtf8();
    return true;
}

bool IsLink(const QString& path)
{
    if (!QFileInfo(path).isSymLink())
        return false;
    static QMutex lock;
    static QSet<QString> told;
    QMutexLocker locker(&lock);
    if (!told.contains(path)) {
        told.insert(path);
        const QString text =
            QStringLiteral("Plik ustawień %1 jest dowiązaniem, a nie zwykłym plikiem: nie jest czytany ani zapisywany.")
                .arg(path);
        qWarning("%s", qPrintable(text));
        Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log")).WriteLine(text);
    }
    return true;
}

QString DeviceFile(QIODevice& device)
{
    auto* file = qobject_cast<QFileDevice*>(&device);
    return file ? file->fileName() : QString();
}

bool Read(QIODevice& device, QSettings::SettingsMap& map)
{
    if (IsLink(DeviceFile(device)))
        return false;
    for (const Line& line : Parse(device.readAll())) {
        if (line.kind != Line::Key)
            continue;
        map.insert(MapKey(line.section, line.key), line.value); // a later equal key counts
    }
    return true;
}

bool Save(QIODevice& device, const QSettings::SettingsMap& map)
{
    const QString path = DeviceFile(device);
    if (path.isEmpty() || IsLink(path))
        return false;
    // The file as it is now (the save runs under the settings' lock, before the new file takes its place).
    QByteArray old;
    QFile current(path);
    if (current.exists()) {
        if (!current.open(QIODevice::ReadOnly))
            return false;
        old = current.readAll();
    }
    const QList<Line> lines = Parse(old);
    // The value each key has in the file now (the last of equal keys): a key whose value is unchanged
    // was not set, and its lines stay as they are.
    QMap<QString, QString> inFile;
    for (const Line& line : lines)
        if (line.kind == Line::Key)
            inFile.insert(MapKey(line.section, line.key), line.value);
    const QByteArray newline = old.contains("\r\n") ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");

    QList<QByteArray> out;
    QSet<QString> written;
    QMap<QString, qsizetype> sectionEnd; // after the last line of a section's first block that is not blank
    QSet<QString> sectionsSeen;
    QString block;
    bool inFirstBlock = true;
    for (const Line& line : lines) {
        if (line.kind == Line::Section) {
            block = line.section;
            inFirstBlock = !sectionsSeen.contains(block);
            sectionsSeen.insert(block);
            out << line.raw;
            if (inFirstBlock)
                sectionEnd.insert(block, out.size());
            continue;
        }
        if (line.kind == Line::Key) {
            const QString key = MapKey(line.section, line.key);
            if (!map.contains(key))
                continue; // removed
            // Every line of the key takes the value, so that no reader finds another one.
            written.insert(key);
            const QVariant value = map.value(key);
            if (value.toString() != inFile.value(key) && value.toString() != line.value) {
                QByteArray text;
                if (!Encode(value, text))
                    return false;
                const QByteArray end = !line.raw.endsWith('\n')     ? newline
                                       : line.raw.endsWith("\r\n") ? QByteArrayLiteral("\r\n")
                                                                    : QByteArrayLiteral("\n");
                out << line.key.toUtf8() + '=' + text + end;
            } else {
                out << line.raw;
            }
        } else {
            out << line.raw;
        }
        if (inFirstBlock && sectionsSeen.contains(block) && !QString::fromUtf8(line.raw).trimmed().isEmpty())
            sectionEnd.insert(block, out.size());
    }

    // Keys the file does not hold yet, at the end of their section, or in a new section at the end.
    QMap<QString, QList<QByteArray>> added; // by section
    QStringList order;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (written.contains(it.key()))
            continue;
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        const QString section = slash < 0 ? QStringLiteral("General") : it.key().left(slash);
        const QString key = slash < 0 ? it.key() : it.key().mid(slash + 1);
        QByteArray text;
        if (!Encode(it.value(), text))
            return false;
        if (!added.contains(section))
            order << section;
        added[section] << key.toUtf8() + '=' + text + newline;
    }
    QMap<qsizetype, QList<QByteArray>> inserts;
    QByteArray tail;
    for (const QString& section : order) {
        if (sectionEnd.contains(section)) {
            inserts[sectionEnd.value(section)] << added.value(section);
            continue;
        }
        tail += newline + '[' + section.toUtf8() + ']' + newline;
        for (const QByteArray& l : added.value(section))
            tail += l;
    }
    QByteArray result;
    for (qsizetype i = 0; i <= out.size(); ++i) {
        if (inserts.contains(i)) {
            if (!result.isEmpty() && !result.endsWith('\n'))
                result += newline;
            for (const QByteArray& l : inserts.value(i))
                result += l;
        }
        if (i < out.size())
            result += out.at(i);
    }
    if (!tail.isEmpty()) {
        if (result.isEmpty())
            tail.remove(0, newline.size());
        else if (!result.endsWith('\n'))
            result += newline;
        result += tail;
    }
    return device.write(result) == result.size();
}

} // namespace

QSettings::Format Format()
{
    static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("ini"), Read, Save, Qt::CaseSensitive);
    return format;
}

std::unique_ptr<QSettings> Open(const QString& path)
{
    return std::make_unique<QSettings>(path, Format());
}

namespace {

bool Change(const QString& path, const QString& key, const QString* value)
{
    // A value no line can hold is refused before it reaches the settings: once set, the settings would
    // keep it pending and every later save of the file would fail with it.
    if (value && !Holdable(*value))
        return false;
    QSettings settings(path, Format());
    if (value)
        settings.setValue(key, *value);
    else
        settings.remove(key);
    settings.sync();
    // A file that cannot be read leaves FormatError: only a link (refused for writing as well).
    return settings.status() == QSettings::NoError;
}

} // namespace

bool Write(const QString& path, const QString& key, const QString& value)
{
    return Change(path, key, &value);
}

bool Remove(const QString& path, const QString& key)
{
    return Change(path, key, nullptr);
}

} // namespace VeyIni
