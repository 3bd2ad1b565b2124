#pragma once
// "Odwiedziny w czytelni": the number of reading-room visits of one day, kept as one uODWCZ row a day.
// ReadingRoomVisits reads and stores the count; the dialog only shows it.

#include <QDialog>

class CSQLConnection;
class CVEYEdit;
class QDateEdit;
class QPushButton;

namespace ReadingRoomVisits {
constexpr int NoRow = -1;
constexpr int Unread = -2;
// The counts a day can hold.
constexpr int MaxCount = 2000;
bool Acceptable(int count);
// The stored count of the day ("%Y-%m-%d"); NoRow when the day has no row, Unread (with the server's
// reason in error) when it could not be read.
int Load(const QString& day, QString* error = nullptr);
// Stores the count: 0 stored, 1 the day could not be read, 2 update failed, 3 insert failed, 4 the count
// is refused (outside 0 to MaxCount; nothing is written), 5 the day holds another count than expected (the
// count a window read: NoRow for none; Unread, no check), stored meanwhile at another workstation: nothing
// is written. Shows the message of a failure. The main connection unless another is given.
constexpr int ChangedElsewhere = 5;
int Store(const QString& day, int count, CSQLConnection* connection = nullptr, int expected = Unread);
} // namespace ReadingRoomVisits

class CInpStat : public QDialog {
    Q_OBJECT
public:
    explicit CInpStat(QWidget* parent = nullptr);

    // Reads the day's count into the edit; false (said, and the edit emptied) when it could not be read.
    bool OnDateChanged();
    // OK: false (the dialog stays) when the number is refused or the table cannot be opened. After a
    // failed read nothing is stored: the day is read again and the dialog stays when it holds a count.
    bool OdwCzytelni();
    void accept() override;
    QString Day() const;

    QDateEdit* m_date = nullptr;  // 1519
    CVEYEdit* m_count = nullptr;  // 1023
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    // Whether the count of the shown day was read.
    // The day's count read before a count is stored (told when it cannot be read: Unread).
    int ReadBeforeStoring(const QString& day);
    bool m_read = false;
    int m_readCount = ReadingRoomVisits::Unread; // the day's count as the dialog read it
};
