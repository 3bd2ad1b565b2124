#pragma once
// The choice of the code page a source is read in ("strona kodowa:"): recognised from the source (the
// first item, 0), or one of the pages the reading weighs (ImportCodePage's pages and MARC-8), to read the
// source again in the page that a closing note named. One box for the text import's dialog, the ISO 2709
// command and the Z39.50 window.

#include <QComboBox>
#include <QDialog>

class CCodePageBox : public QComboBox {
    Q_OBJECT
public:
    // recognised: the first item's text ("rozpoznaj z pliku").
    explicit CCodePageBox(const QString& recognised, QWidget* parent = nullptr);
    // The page chosen; 0: recognised from the source.
    int Page() const;
    // Selects the page (0: recognised).
    void SetPage(int page);
};

// The question before a source whose records read validly in more than one page is saved: the note that
// names them and the box to choose the page it is read in (CCodePageBox), "OK" and "Anuluj".
class CCodePageDlg : public QDialog {
    Q_OBJECT
public:
    CCodePageDlg(const QString& note, const QString& recognised, QWidget* parent = nullptr);
    CCodePageBox* Box() const { return m_box; }

private:
    CCodePageBox* m_box;
};
