#pragma once
// The statement dialogs that the statements windows and the catalogue windows run:
//   CStatementEditDlg            "Dodaj nowe zestawienie": create or modify a statement through a holder
//   CStatementChoiceDlg          "Zestawienie...": create a new statement or choose an existing one
//   CStatementListDlg            a list of the library's statements to choose one from
//   CStatementPrintOptionsDlg    "Opcje druku zestawienia": what the contents printout adds

#include <QDialog>
#include <QString>

class CSelectedStatement;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class CStatementEditDlg : public QDialog {
    Q_OBJECT
public:
    explicit CStatementEditDlg(QWidget* parent = nullptr);
    ~CStatementEditDlg() override;

    // Set by the caller: a non-empty name runs the dialog in the modify mode.
    QString m_name;
    QString m_notes;
    int m_www = 0;
    // 0 the library holder, 1 the bank holder (the WWW box is hidden), any other value: no database work.
    int m_target = 0;
    // Makes a newly created statement the selected one as well, as the catalogue's "add to statement"
    // needs; the statements windows turn it off (their "&Nowe" leaves the selection as it was).
    bool m_selectNew = true;

    // Titles the dialog for its mode and runs it; QDialog::Accepted once the statement is stored (or the
    // final question was answered No).
    int Run();
    bool IsModifyMode() const { return m_modify; }

    // The holder the dialog writes through (tests may point it elsewhere).
    CSelectedStatement* Holder() const;

public Q_SLOTS:
    void accept() override;

private:
    QLineEdit* m_nameEdit;
    QPlainTextEdit* m_notesEdit;
    QCheckBox* m_wwwBox;
    QPushButton* m_ok;
    bool m_modify = false;
};

class CStatementChoiceDlg : public QDialog {
    Q_OBJECT
public:
    explicit CStatementChoiceDlg(QWidget* parent = nullptr);
    ~CStatementChoiceDlg() override;
    int DoModal() { return exec(); }
    // 1 create a new statement, 0 choose an existing one, -1 nothing chosen yet.
    int m_choice = -1;
    QRadioButton* CreateButton() const { return m_create; }
    QRadioButton* ChooseButton() const { return m_choose; }
    QPushButton* OkButton() const { return m_ok; }

private:
    QRadioButton* m_create;
    QRadioButton* m_choose;
    QPushButton* m_ok;
};

class CStatementListDlg : public QDialog {
    Q_OBJECT
public:
    // The statements of the holder's database; OK makes the chosen one the record and the selected
    // statement of the holder (the library holder when none is given).
    explicit CStatementListDlg(QWidget* parent = nullptr, CSelectedStatement* holder = nullptr);
    ~CStatementListDlg() override;
    QListWidget* List() const { return m_list; }
    int ChosenId() const { return m_chosenId; }

public Q_SLOTS:
    void accept() override;

private:
    void Fill();

    CSelectedStatement* m_holder;
    QListWidget* m_list;
    int m_chosenId = 0;
};

class CStatementPrintOptionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CStatementPrintOptionsDlg(QWidget* parent = nullptr);
    ~CStatementPrintOptionsDlg() override;
    bool Annotations() const;
    bool Copies() const;
    QCheckBox* AnnotationsBox() const { return m_annotations; }
    QCheckBox* CopiesBox() const { return m_copies; }

private:
    QCheckBox* m_annotations;
    QCheckBox* m_copies;
};
