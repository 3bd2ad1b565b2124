#pragma once
// The reader reports of the readers list, built on the circulation controller's printer: the loans
// status (of a reader, a class, all pupils or all teachers), the analytic card (a reader's loan history),
// the default web-catalogue passwords, the personal-data report and the register of changes of a
// reader's personal data. The builders fill a printer and say whether there was anything to print.

#include <QString>
#include <functional>

class CVEYPrinter;
class QWidget;

namespace ReaderReports {

// Each builder resets the printer first. False (after its message) when there is nothing to print.
bool BuildLoansStatus(CVEYPrinter& printer, const QString& title, const QString& condition);
bool BuildAnalyticCard(CVEYPrinter& printer, const QString& title, const QString& condition);
bool BuildPasswords(CVEYPrinter& printer, const QString& title, const QString& condition);
bool BuildPersonalData(CVEYPrinter& printer, int readerId);
bool BuildChangeRegister(CVEYPrinter& printer, int readerId);

// The condition of a class text ("SZK KLASA"), its apostrophes doubled in the literal.
QString ClassCondition(const QString& classText);

// Runs the report the scope dialog's result names (code, text, reader) on the controller's printer.
void RunReport(QWidget* parent, int code, const QString& text, int reader);
// The scope dialog and the chosen report.
void RunFromReadersList(QWidget* parent, const QString& initialSearch);
// The personal-data report of a reader with its preview.
void PersonalDataPreview(QWidget* parent, int readerId);

// The page setup before a report (false: Cancel) and the preview after it; tests replace them.
extern std::function<bool(CVEYPrinter& printer, QWidget* parent)> s_pageSetup;
extern std::function<void(CVEYPrinter& printer, QWidget* parent)> s_preview;

} // namespace ReaderReports
