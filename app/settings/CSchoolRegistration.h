#pragma once
// Registration of this school in the central readers repository under a name ("&Zapisz" of the
// school-year page): a new school gets its row in uSzkola with its statistics rows, a school registered
// before is renamed; PARAM 43 and 44 and the settings object follow at once. Messages are shown here.

#include <QString>
#include <functional>

class CProgramSettings;
class CSQLConnection;

class CSchoolRegistration {
public:
    enum Result {
        Registered, // a new school row with its statistics rows
        Renamed,    // the school's existing row got the name
        EmptyName,
        NoConnection,
        NameTaken,
        Failed,     // the repository refused the new row or the new name
    };

    CSchoolRegistration(CProgramSettings& settings, CSQLConnection& main, CSQLConnection& repository,
                        std::function<bool()> connectRepository);

    Result Register(const QString& typedName);

private:
    CProgramSettings& m_settings;
    CSQLConnection& m_main;
    CSQLConnection& m_repository;
    std::function<bool()> m_connectRepository;
};
