#pragma once
// Dialog 185 "Odsyłacze uzupełniające": the see-also references of one subject heading, read from its
// authority record (one entry per field 550, sorted), and the one chosen with "&Przejdź".

#include <QDialog>
#include <QString>

class QListWidget;
class QPushButton;
class QLabel;

class CSeeAlsoDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSeeAlsoDlg(QWidget* parent = nullptr);
    ~CSeeAlsoDlg() override;

    // The heading's record text (SKL_DANE) and its displayed text.
    void SetHeading(const QString& recordText, const QString& heading);
    // The chosen reference ("" when none).
    QString GetChosenHeading() const { return m_strChosen; }

    QListWidget* m_list = nullptr; // 1224
    QPushButton* m_go = nullptr;   // IDOK "&Przejdź"
    QLabel* m_label = nullptr;     // 1225

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_strRecord;
    QString m_strChosen;
    bool m_initialised = false;
};
