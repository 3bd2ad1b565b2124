#pragma once
// The three pages of the reader dialog: personal data, photo and data-protection notes.

#include "ui/CVEYTabPage.h"

#include <QByteArray>
#include <functional>

class CCzyt;
class CVEYEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CReaderDataPage : public CVEYTabPage {
    Q_OBJECT
public:
    explicit CReaderDataPage(QWidget* parent = nullptr);
    // The masks and limits of the edits and the schools of the controller.
    void Prepare();
    void OnTeacher();
    void OnClearCardCode();

    CCzyt* m_reader = nullptr;
    CVEYEdit* m_nazw;       // 1008
    CVEYEdit* m_imie;       // 1023
    QCheckBox* m_teacher;   // 1044
    QLabel* m_klasaLabel;   // 1047
    CVEYEdit* m_klasa;      // 1032
    QLabel* m_szkLabel;     // 1052
    QComboBox* m_szk;       // 1143
    CVEYEdit* m_pesel;      // 1009
    CVEYEdit* m_adres;      // 1038
    CVEYEdit* m_tel;        // 1041
    CVEYEdit* m_kod;        // 1043
    CVEYEdit* m_haslo;      // 1061
    CVEYEdit* m_uwagi;      // 1046
    QLineEdit* m_cardCode;  // 1035
    QPushButton* m_clearCard; // 1734
};

class CReaderPhotoPage : public CVEYTabPage {
    Q_OBJECT
public:
    explicit CReaderPhotoPage(QWidget* parent = nullptr);
    void OnAddPhoto();
    void OnDeletePhoto();
    // Its own copy of the bytes; empty removes the photo. Then shows it.
    void SetPhoto(const QByteArray& bytes);
    void ShowPhoto();
    bool HasPhoto() const { return !m_photo.isEmpty(); }
    const QByteArray& Photo() const { return m_photo; }

    QString m_date;         // DATAFT of the photo
    QPushButton* m_add;     // 1734 "&Dodaj / Zmień"
    QPushButton* m_delete;  // 1067 "&Usuń"
    QLabel* m_picture;      // 1813
    QLabel* m_dateLabel;    // 1814
    bool m_shown = false;   // a picture is on show

    // Chooses the photo file (tests answer here); empty for Cancel.
    static std::function<QString(QWidget* parent)> s_chooseFile;

private:
    QByteArray m_photo;
};

class CReaderGdprPage : public CVEYTabPage {
    Q_OBJECT
public:
    explicit CReaderGdprPage(QWidget* parent = nullptr);
    QPlainTextEdit* m_sources;    // 1909 BD_ZRDLDN
    QPlainTextEdit* m_recipients; // 1910 BD_INFODB
    QPlainTextEdit* m_objection;  // 1911 BD_SPRZ
};
