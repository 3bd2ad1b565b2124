#pragma once
// The document of the lending-desk windows: the readers list, the books and loans lists and the readers
// repository. It holds nothing but its title; each window reads its data itself.

#include <QObject>
#include <QString>

class CVEY2000Doc : public QObject {
    Q_OBJECT
public:
    explicit CVEY2000Doc(QObject* parent = nullptr);
    QString GetTitle() const { return m_title; }
    void SetTitle(const QString& title) { m_title = title; }

private:
    QString m_title;
};
