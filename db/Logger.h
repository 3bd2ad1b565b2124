#pragma once
// Time-stamped log file. Each write opens the file for appending, writes and closes it again, so an
// entry is on disk when the call returns. Entries begin on a new line with "YYYY.MM.DD hh:mm:ss|".

#include <QString>

class Logger {
public:
    Logger(const QString& appName, const QString& fileName);
    virtual ~Logger();

    int WriteLine(const QString& text);
    int WriteLinePair(const QString& first, const QString& second);
    int WriteStoredText();
    int Write(const QString& text);
    void WriteTimestamp();

    int OpenFile();
    int CloseFile();

    const QString& Path() const { return m_path; }

    QString m_text; // written by WriteStoredText

private:
    int AppendBytes(const QByteArray& bytes);
    static QByteArray Stamp();

    int m_showFailure = 1;
    QString m_path;
    int m_fd = -1;
};

// The program's common application-data folder; for "VEYLumetra" the program's base folder below it.
QString GetCommonAppDataFolder(const QString& appName);
