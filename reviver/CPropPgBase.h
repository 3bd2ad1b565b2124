#pragma once
// Server and database page of the setup wizard: the server's name and port, the names of the main
// database and the description bank, and on the create road the folders for their files.

#include "CPropPage.h"

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;

class CPropPgBase : public CPropPage {
    Q_OBJECT
public:
    explicit CPropPgBase(CPropShtMain* sheet);
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override;
    bool OnQueryCancel() override;

    // The folder picker (a seam for tests); an empty result is a cancelled choice.
    static std::function<QString(QWidget* parent, const QString& title)> s_pickFolder;

    QString m_databaseFolder;
    QString m_bankFolder;

    // The name this computer is reached by for a server that runs on it.
    static QString LocalServerName() { return QStringLiteral("localhost"); }

private:
    struct Option {
        QCheckBox* box;
        QLineEdit* field;
        std::function<QString()> defaultValue;
        QString question;
    };
    void AddOption(int row, const QString& name, const QString& text, const QString& fieldName, Option& option,
                   std::function<QString()> defaultValue, const QString& question, QWidget* extra);
    void OptionClicked(Option& option, bool checked);
    void ResetOption(Option& option);
    void ChooseFolder(bool bank);

    Option m_server;
    Option m_port;
    Option m_database;
    Option m_bank;
    QPushButton* m_databaseFolderButton = nullptr;
    QPushButton* m_bankFolderButton = nullptr;
};
