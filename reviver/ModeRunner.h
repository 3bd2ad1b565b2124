#pragma once
// Runs the work of one command-line mode of the setup program with what that mode needs: the product's
// defaults (modes 0, 1, 6, 7 and 10), the suffix character (mode 6) or the application name (8 and 9).

#include "ProductDefaults.h"

class ModeRunner {
public:
    ModeRunner(int mode, QChar suffix);

    // The mode's result, which becomes the exit code.
    int Run();

    ProductDefaults m_defaults;
    QChar m_suffix;
    QString m_appName;

private:
    int m_mode;
};

// Mode 0: writes the main and bank data sources of the product (both are always attempted).
int RunClientMode(const ProductDefaults& defaults);
// Mode 1: the setup wizard; 0 when its final page reports success (defined with the wizard).
int RunSetupWizard(const ProductDefaults& defaults);
