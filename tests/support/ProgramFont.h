#pragma once
// The program's font at one of its sizes ("Ustawienia" › "Ekran": 8 mała, 10 średnia, 12 duża) for the
// windows made while an object of this class lives: settings of their own stand in for the application's
// and are given back at its end.

#include "db/AppContext.h"
#include "db/CProgramSettings.h"

class ProgramFont {
public:
    explicit ProgramFont(int size) : m_usual(VeyApp().m_settings)
    {
        m_settings.m_nFontSize = size;
        m_settings.CreateAppFont();
        VeyApp().m_settings = &m_settings;
    }
    ~ProgramFont() { VeyApp().m_settings = m_usual; }
    ProgramFont(const ProgramFont&) = delete;
    ProgramFont& operator=(const ProgramFont&) = delete;

private:
    CProgramSettings m_settings;
    CProgramSettings* m_usual;
};
